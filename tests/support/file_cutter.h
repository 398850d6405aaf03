#pragma once

#include <cstdint>
#include <string>

// Cuts an archive short while a host holds it open, as another program would: natively with
// truncate(2); under Wine through a Linux process, since Windows' sharing rules keep every
// Windows program (this one included) from writing a file the host opened for reading only.
namespace testing_support {

// True when the file at `path` is `length` bytes long afterwards.
bool CutFile(const std::string& path, std::uint64_t length);

// The archive that the cutting plug-in module is to cut, handed over through the environment
// of the process the module is loaded in; empty for none.
void RequestCut(const std::string& path);
std::string RequestedCut();

}  // namespace testing_support
