#include "tools/psarc-host/console/standard_output.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>

#include "tools/common/console/console.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/system/system_error.h"
#include "tools/psarc-host/console/messages.h"

namespace host {
namespace {

std::mutex g_mutex;
bool g_failed = false;  // a write failed since FinishOutput last told of one
std::string g_reason;   // the system's reason for the first of them
std::atomic<bool> g_reader_gone{false};

// Takes the reason first, before anything else can change it.
void NoteFailure() {
  const bool reader_gone = LastWriteFoundNoReader();
  const std::string reason = LastSystemReason();
  if (reader_gone) g_reader_gone = true;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_failed) return;
  g_failed = true;
  g_reason = reason;
}

}  // namespace

bool WriteOutputText(const std::string& utf8) {
  if (WriteText(Stream::kOut, utf8)) return true;
  NoteFailure();
  return false;
}

bool WriteOutputBytes(const void* bytes, std::size_t length) {
  if (length == 0 || WriteBytes(Stream::kOut, bytes, length)) return true;
  NoteFailure();
  return false;
}

bool SendOutput() {
  if (std::fflush(stdout) == 0) return true;
  NoteFailure();
  return false;
}

int FinishOutput(int status) {
  // A write of the C library's own (printf, a buffer it held) shows here at the latest.
  if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) NoteFailure();
  std::string reason;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!g_failed) return status;
    g_failed = false;
    reason.swap(g_reason);
  }
  std::clearerr(stdout);
  if (!g_reader_gone) PrintMessage("cannot write to standard output: " + reason);
  return std::max(status, static_cast<int>(kExitUsageOrIo));
}

bool OutputReaderGone() { return g_reader_gone; }

}  // namespace host
