#include "tools/common/console/display_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string name;
  std::string shown;
};

TEST(DisplayTextTest, ControlCharactersAreShownEscaped) {
  const Case cases[] = {
      {"plain/name.txt", "plain/name.txt"},
      {"Jürgen/曲.psarc", "Jürgen/曲.psarc"},
      // An entry that would move the cursor back over its own name.
      {"payload.exe\x1b[11Dnotes.txt", "payload.exe\\x1b[11Dnotes.txt"},
      {"tab\there", "tab\\there"},
      {"line\nbreak", "line\\nbreak"},
      {"cr\rover", "cr\\rover"},
      {"del\x7f", "del\\x7f"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      // CSI as a C1 control in UTF-8, and as a lone byte that is no UTF-8.
      {"c1\xc2\x9b" "2J", "c1\\xc2\\x9b2J"},
      {"bad\x9b" "2J", "bad\\x9b2J"},
      {"back\\slash", "back\\slash"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::EscapeControls(c.name), c.shown) << c.shown;
}

// "bidi\u202etxt.exe" would show as "bidiexe.txt"; each invisible or direction-turning
// character is shown as \uXXXX, at both ends of each range, and its neighbours are not.
TEST(DisplayTextTest, InvisibleAndDirectionalCharactersAreShownEscaped) {
  const Case cases[] = {
      {"bidi\u202etxt.exe", "bidi\\u202etxt.exe"},
      {"\u202a\u202e", "\\u202a\\u202e"},
      {"\u2066x\u2069", "\\u2066x\\u2069"},
      {"zero\u200bwidth\u200f", "zero\\u200bwidth\\u200f"},
      {"line\u2028para\u2029", "line\\u2028para\\u2029"},
      {"\u061cab\u2060\u2064\ufeff", "\\u061cab\\u2060\\u2064\\ufeff"},
      // Neighbours of the ranges are ordinary text.
      {"\u200a\u2010\u2027\u202f\u2065\u206a", "\u200a\u2010\u2027\u202f\u2065\u206a"},
      {"\u061b\u061d\u205f\ufefe\ufeff0", "\u061b\u061d\u205f\ufefe\\ufeff0"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::EscapeControls(c.name), c.shown) << c.shown;
}

TEST(DisplayTextTest, TsvFieldKeepsItsLineAndReadsBack) {
  const Case cases[] = {
      {"a/b.txt", "a/b.txt"},
      {"a\tb", "a\\tb"},
      {"a\nb", "a\\nb"},
      {"a\\tb", "a\\\\tb"},
      {"é\x1b", "é\x1b"},
  };
  for (const Case& c : cases) EXPECT_EQ(host::EscapeTsvField(c.name), c.shown) << c.shown;
}

}  // namespace
