#pragma once

#include <atomic>

// Ctrl-C and its kin while extract runs: the first asks the run to stop (no new entry starts, a
// file under way is dropped with its temporary), a second one ends the process at once. The run
// asks for the stop itself when the disk is full.
namespace host {

class StopRequest {
 public:
  StopRequest();  // listens from here on, with nothing asked yet
  StopRequest(const StopRequest&) = delete;
  StopRequest& operator=(const StopRequest&) = delete;
  // Natively gives the signals back to what handled them before; on Windows a console event
  // outside a run (a Ctrl-C or Ctrl-Break) ends the process at once, as interrupted.
  ~StopRequest();

  // Set from a signal handler or console-event thread as well: plain lock-free atomics.
  static const std::atomic<bool>& Flag();
  // A signal or console event: the run ends as interrupted.
  static void AskFromOutside();
  // The run itself (a full disk): the run ends with its own status.
  static void AskFromWithin();
  static bool Interrupted();

 private:
  void Listen();
  void StopListening();
};

}  // namespace host
