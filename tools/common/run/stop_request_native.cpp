#include <signal.h>

#include <iterator>

#include "tools/common/run/stop_request.h"

namespace host {
namespace {

// Ctrl-C, kill and a closed terminal alike stop the run.
constexpr int kStoppingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[std::size(kStoppingSignals)];

void OnSignal(int) {
  StopRequest::AskFromOutside();
  // The next one, of any of them, finds the default action back and ends the process, as
  // during the clean-up a user who asks again means it.
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  for (const int signal_number : kStoppingSignals) sigaction(signal_number, &default_action, nullptr);
}

}  // namespace

void StopRequest::Listen() {
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  // No second handler runs while the first resets them all.
  for (const int signal_number : kStoppingSignals) sigaddset(&action.sa_mask, signal_number);
  action.sa_handler = OnSignal;
  for (std::size_t i = 0; i < std::size(kStoppingSignals); ++i) {
    sigaction(kStoppingSignals[i], &action, &previous[i]);
  }
}

void StopRequest::StopListening() {
  for (std::size_t i = 0; i < std::size(kStoppingSignals); ++i) {
    sigaction(kStoppingSignals[i], &previous[i], nullptr);
  }
}

}  // namespace host
