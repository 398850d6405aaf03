// How the header's fields read in info and in messages, at the edges of their values.

#include "tools/common/archive/archive_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct VersionCase {
  std::uint32_t format_version;
  const char* text;
};

class FormatVersionTextTest : public testing::TestWithParam<VersionCase> {};

// The upper 16 bits are the major number and the lower 16 the minor, both in decimal: 0x00010100
// splits into 1 and 0x0100, which reads "1.256" and not "1.1.0".
TEST_P(FormatVersionTextTest, GivesMajorAndMinorAsTheTwoHalves) {
  EXPECT_EQ(host::FormatVersionText(GetParam().format_version), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Versions, FormatVersionTextTest,
                         testing::Values(VersionCase{0x00010004, "1.4"},
                                         VersionCase{0x00010100, "1.256"},
                                         VersionCase{0x0001FFFF, "1.65535"},
                                         VersionCase{0xFFFF0000, "65535.0"},
                                         VersionCase{0, "0.0"}));

struct CompressionCase {
  // A std::string, not a C string, so that a field can hold zero bytes; the case that starts with
  // one passes its length of 4 explicitly.
  std::string field;
  const char* text;
};

class CompressionTextTest : public testing::TestWithParam<CompressionCase> {};

TEST_P(CompressionTextTest, ShowsPrintableBytesAndEscapesTheRest) {
  host::ArchiveHeader header;
  header.compression = GetParam().field;
  EXPECT_EQ(host::CompressionText(header), GetParam().text);
}

// The cases sit on both sides of the printable range: space and 0x7e are shown as they are, 0x1f
// and 0x7f are escaped. 0x80 and 0xff are negative where char is signed and must still give just
// two hex digits.
INSTANTIATE_TEST_SUITE_P(
    Fields, CompressionTextTest,
    testing::Values(CompressionCase{"zlib", "zlib"}, CompressionCase{"lzma", "lzma"},
                    CompressionCase{"zl \x7e", "zl ~"}, CompressionCase{"zli\x7f", "zli\\x7f"},
                    CompressionCase{std::string("\x00\x1f\x80\xff", 4), "\\x00\\x1f\\x80\\xff"}));

}  // namespace
