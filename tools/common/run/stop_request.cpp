/*
 * Keeps the stop state in two process-wide flags, which every StopRequest shares and a new one
 * clears before it listens.
 */
#include "tools/common/run/stop_request.h"

namespace host {
namespace {

std::atomic<bool> stopping{false};
std::atomic<bool> from_outside{false};

}  // namespace

StopRequest::StopRequest() {
  stopping = false;
  from_outside = false;
  Listen();
}

StopRequest::~StopRequest() { StopListening(); }

const std::atomic<bool>& StopRequest::Flag() { return stopping; }

void StopRequest::AskFromOutside() {
  // Raised first, so whoever sees `stopping` set from here also finds the reason.
  from_outside = true;
  stopping = true;
}

void StopRequest::AskFromWithin() { stopping = true; }

bool StopRequest::Interrupted() { return from_outside; }

}  // namespace host
