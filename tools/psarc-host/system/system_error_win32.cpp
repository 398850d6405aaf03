/*
 * Turns Windows error codes into text that can stand inside a longer message, falling back to the
 * bare number when the system has no text.
 */
#include <windows.h>

#include "tools/psarc-host/system/system_error.h"
#include "tools/psarc-host/system/wide_text_win32.h"

namespace host {

std::string SystemReason(unsigned long code) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in `text`, which LocalFree
  // must release once the text is copied.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0 || text == nullptr) return "system error " + std::to_string(code);
  std::string reason = Utf8(text, length);
  LocalFree(text);
  // The system's texts end in ".\r\n"; a message goes on after them.
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                             reason.back() == ' ' || reason.back() == '.')) {
    reason.pop_back();
  }
  return reason;
}

std::string LastSystemReason() { return SystemReason(GetLastError()); }

}  // namespace host
