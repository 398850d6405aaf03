#include <windows.h>
#include <shellapi.h>

#include <memory>

#include "tools/psarc-host/commands/command_line.h"
#include "tools/psarc-host/system/wide_text_win32.h"

namespace host {

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  const std::unique_ptr<wchar_t*, decltype(&LocalFree)> wide(
      CommandLineToArgvW(GetCommandLineW(), &count), &LocalFree);
  // Without the system's split, the ANSI arguments are all there is.
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide.get()[i], wcslen(wide.get()[i])));
  return arguments;
}

}  // namespace host
