#include "tools/psarc-host/selection/name_patterns.h"

#include <cstdint>
#include <vector>

#include "tools/common/console/utf8.h"
#include "tools/common/system/name_comparison.h"

namespace host {
namespace {

// A name as the characters it is compared by. A byte that is no UTF-8 stands for itself as a
// lone surrogate, which no well-formed character decodes to.
std::vector<char32_t> Characters(const std::string& text) {
  const bool backslash_separates = BackslashSeparatesFolders();
  std::vector<char32_t> characters;
  characters.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    std::uint32_t code = 0;
    const std::size_t length = Utf8SequenceLength(text, at, &code);
    if (length == 0) {
      characters.push_back(0xDC00 + static_cast<unsigned char>(text[at]));
      ++at;
      continue;
    }
    characters.push_back(backslash_separates && code == '\\' ? U'/' : char32_t{code});
    at += length;
  }
  return characters;
}

}  // namespace

bool MatchesPattern(const std::string& pattern_text, const std::string& name_text) {
  const std::vector<char32_t> pattern = Characters(pattern_text);
  const std::vector<char32_t> name = Characters(name_text);
  // matches[n]: the pattern read so far matches the first n characters of the name. One row per
  // pattern position keeps the cost at pattern x name, however many stars there are.
  const std::size_t length = name.size();
  std::vector<char> matches(length + 1, 0);
  std::vector<char> next(length + 1, 0);
  matches[0] = 1;
  for (std::size_t p = 0; p < pattern.size();) {
    if (pattern[p] == U'*' && p + 1 < pattern.size() && pattern[p + 1] == U'*') {
      const bool then_slash = p + 2 < pattern.size() && pattern[p + 2] == U'/';
      bool reached = false;
      for (std::size_t n = 0; n <= length; ++n) {
        reached = reached || matches[n];
        next[n] = reached;
      }
      if (then_slash) {
        // "**/" either matches nothing or a run that ends with a '/'.
        for (std::size_t n = length; n > 0; --n) {
          next[n] = matches[n] || (name[n - 1] == U'/' && next[n - 1]);
        }
        next[0] = matches[0];
        p += 3;
      } else {
        p += 2;
      }
    } else if (pattern[p] == U'*') {
      for (std::size_t n = 0; n <= length; ++n) {
        next[n] = matches[n] || (n > 0 && next[n - 1] && name[n - 1] != U'/');
      }
      ++p;
    } else {
      next[0] = 0;
      for (std::size_t n = 1; n <= length; ++n) {
        // The system's comparison is asked only where the match so far has reached.
        next[n] = matches[n - 1] && (pattern[p] == U'?' ? name[n - 1] != U'/'
                                                        : SameCharacter(name[n - 1], pattern[p]));
      }
      ++p;
    }
    matches.swap(next);
  }
  return matches[length] != 0;
}

bool SameName(const std::string& a, const std::string& b) {
  const std::vector<char32_t> left = Characters(a);
  const std::vector<char32_t> right = Characters(b);
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!SameCharacter(left[i], right[i])) return false;
  }
  return true;
}

}  // namespace host
