#include <signal.h>

#include "tools/psarc-host/run/stop_request.h"

namespace host {
namespace {

struct sigaction previous_interrupt;
struct sigaction previous_terminate;
struct sigaction previous_hangup;

void OnSignal(int) { StopRequest::AskFromOutside(); }

}  // namespace

void StopRequest::Listen() {
  struct sigaction action {};
  // A second signal finds the default action back, and ends the process.
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  action.sa_handler = OnSignal;
  sigaction(SIGINT, &action, &previous_interrupt);
  sigaction(SIGTERM, &action, &previous_terminate);
  // A closed terminal stops the run as Ctrl-C does.
  sigaction(SIGHUP, &action, &previous_hangup);
}

void StopRequest::StopListening() {
  sigaction(SIGINT, &previous_interrupt, nullptr);
  sigaction(SIGTERM, &previous_terminate, nullptr);
  sigaction(SIGHUP, &previous_hangup, nullptr);
}

}  // namespace host
