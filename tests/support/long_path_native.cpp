/*
 * Joins the two with a slash only where one is needed: "/a" and "b" give "/a/b".
 */
#include "tests/support/long_path.h"

namespace testing_support {

std::filesystem::path LongPath(const std::string& folder, const std::string& relative) {
  if (relative.empty()) return folder;
  return folder.empty() || folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

}  // namespace testing_support
