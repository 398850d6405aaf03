#pragma once

#include <string>

// close() made to fail at link level (the test program links with --wrap=close), so that a
// program's handling of a failed close can be seen on a local file system, where it never fails.
namespace testing_support {

// From now on, closing a descriptor whose file's path holds `fragment` closes it and then
// reports EIO. Empty: every close is real again.
void FailClosesOfFilesNamed(const std::string& fragment);

}  // namespace testing_support
