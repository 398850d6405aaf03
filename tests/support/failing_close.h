#pragma once

#include <functional>
#include <string>

// close() made to fail at link level (the test program links with --wrap=close), so that a
// program's handling of a failed close can be seen on a local file system, where it never fails.
namespace testing_support {

// From now on, closing a descriptor whose file's path holds `fragment` closes it and then
// reports EIO. Empty: every close is real again.
void FailClosesOfFilesNamed(const std::string& fragment);

// From now on, the next close of a descriptor whose file's path holds `fragment` is followed,
// once done, by `then` with that path, as another process might act in that moment. Empty: no
// close is followed.
void AfterNextCloseOfFileNamed(const std::string& fragment,
                               std::function<void(const std::string& path)> then);

}  // namespace testing_support
