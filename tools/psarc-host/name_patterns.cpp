#include "tools/psarc-host/name_patterns.h"

#include <vector>

namespace host {

bool MatchesPattern(const std::string& pattern, const std::string& name) {
  // matches[n]: the pattern read so far matches the first n bytes of the name. One row per
  // pattern position keeps the cost at pattern x name, however many stars there are.
  const std::size_t length = name.size();
  std::vector<char> matches(length + 1, 0);
  matches[0] = 1;
  for (std::size_t p = 0; p < pattern.size();) {
    std::vector<char> next(length + 1, 0);
    if (pattern.compare(p, 2, "**") == 0) {
      const bool then_slash = p + 2 < pattern.size() && pattern[p + 2] == '/';
      bool reached = false;
      for (std::size_t n = 0; n <= length; ++n) {
        reached = reached || matches[n];
        next[n] = reached;
      }
      if (then_slash) {
        // "**/" either matches nothing or a run that ends with a '/'.
        std::vector<char> after_slash(length + 1, 0);
        for (std::size_t n = 0; n <= length; ++n) {
          after_slash[n] = matches[n] || (n > 0 && name[n - 1] == '/' && next[n - 1]);
        }
        next.swap(after_slash);
        p += 3;
      } else {
        p += 2;
      }
    } else if (pattern[p] == '*') {
      for (std::size_t n = 0; n <= length; ++n) {
        next[n] = matches[n] || (n > 0 && next[n - 1] && name[n - 1] != '/');
      }
      ++p;
    } else {
      for (std::size_t n = 1; n <= length; ++n) {
        const bool one = pattern[p] == '?' ? name[n - 1] != '/' : name[n - 1] == pattern[p];
        next[n] = matches[n - 1] && one;
      }
      ++p;
    }
    matches.swap(next);
  }
  return matches[length] != 0;
}

}  // namespace host
