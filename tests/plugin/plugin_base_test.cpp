/*
 * Exercises the plug-in object without the exports. CPluginArchivePSX supplies real texts and
 * patterns for the tests of GetSupportedExt and GetPluginInfo, while BarePlugin shows what
 * CPluginBase does by itself: cutting long texts, leaving outputs alone and copying stored bytes.
 * Buffers and handles are filled with marker values first, so a test can tell what a call wrote
 * from what it left untouched.
 */
#include "plugin/plugin_base.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/platform.h"
#include "plugin/plugin_archive_psx.h"

namespace {

struct LengthCase {
  const char* label;
  bool null_buffer;
  std::int32_t capacity;
  std::int32_t expected_length;
  // Compared by length and not as a C string, because a short buffer ends up without a terminator.
  const char* expected_bytes;  // what the buffer holds afterwards, of `expected_length` bytes
  bool terminator_written;
};

class GetSupportedExtLengthTest : public ::testing::TestWithParam<LengthCase> {};

// Only the description varies; the pattern has ample room in each case, so its result must stay
// the same whatever happens to the description.
TEST_P(GetSupportedExtLengthTest, DescriptionFollowsTheLengthRules) {
  const LengthCase& c = GetParam();
  CPluginArchivePSX plugin;
  char description[64];
  // 0x7F occurs nowhere in the text and is positive whether char is signed or not, so it compares
  // equal to the plain number below.
  std::memset(description, 0x7F, sizeof description);
  char pattern[16] = {};
  std::int32_t description_length = c.capacity;
  std::int32_t pattern_length = sizeof pattern;
  ASSERT_EQ(plugin.GetSupportedExt(1, 0, c.null_buffer ? nullptr : description,
                                   &description_length, pattern, &pattern_length),
            kQdxSuccess);
  EXPECT_EQ(description_length, c.expected_length);
  // With a null buffer there is only a length to check. With capacity 0 the strings compared are
  // empty, and the marker check shows that not even the first byte was written.
  if (!c.null_buffer) {
    EXPECT_EQ(std::string(description, static_cast<std::size_t>(c.expected_length)),
              std::string(c.expected_bytes, static_cast<std::size_t>(c.expected_length)));
    // Nothing behind the copied bytes is touched.
    EXPECT_EQ(description[c.expected_length], 0x7F);
  }
  EXPECT_STREQ(pattern, "*.psarc");
  // Seven characters and the terminator.
  EXPECT_EQ(pattern_length, 8);
}

// The text has 11 characters. A null buffer reports 11 whatever the capacity; otherwise the result
// is the smaller of the capacity and 12, terminator included. Capacity 5 thus gives "PSX A"
// unterminated, and -5 counts as 0.
INSTANTIATE_TEST_SUITE_P(
    Capacities, GetSupportedExtLengthTest,
    ::testing::Values(LengthCase{"Null", true, 999, 11, "", false},
                      LengthCase{"Capacity64", false, 64, 12, "PSX Archive\0", true},
                      LengthCase{"Capacity12", false, 12, 12, "PSX Archive\0", true},
                      LengthCase{"Capacity11", false, 11, 11, "PSX Archive", false},
                      LengthCase{"Capacity5", false, 5, 5, "PSX A", false},
                      LengthCase{"Capacity0", false, 0, 0, "", false},
                      LengthCase{"NegativeCapacity", false, -5, 0, "", false}),
    [](const ::testing::TestParamInfo<LengthCase>& info) { return info.param.label; });

TEST(GetSupportedExtTest, NullBuffersReportBothLengths) {
  CPluginArchivePSX plugin;
  // Neither starting value may influence the answer: without a buffer the length is output only,
  // and excludes the terminator.
  std::int32_t description_length = -3;
  std::int32_t pattern_length = 12345;
  ASSERT_EQ(plugin.GetSupportedExt(1, 0, nullptr, &description_length, nullptr, &pattern_length),
            kQdxSuccess);
  EXPECT_EQ(description_length, 11);
  EXPECT_EQ(pattern_length, 7);
}

struct BadArgumentCase {
  std::int32_t kind;
  std::int32_t index;
  bool null_pattern_length;
};

class GetSupportedExtBadArgumentTest : public ::testing::TestWithParam<BadArgumentCase> {};

// One bad argument must stop the whole call. In the case with the null pattern length the
// description's own arguments are good, yet it must stay unwritten, so the checks have to come
// before the first copy.
TEST_P(GetSupportedExtBadArgumentTest, ReturnsTenAndWritesNothing) {
  const BadArgumentCase& c = GetParam();
  CPluginArchivePSX plugin;
  char description[32] = "untouched";
  std::int32_t description_length = sizeof description;
  char pattern[32] = "untouched";
  std::int32_t pattern_length = sizeof pattern;
  EXPECT_EQ(plugin.GetSupportedExt(c.kind, c.index, description, &description_length, pattern,
                                   c.null_pattern_length ? nullptr : &pattern_length),
            kQdxBadInput);
  EXPECT_STREQ(description, "untouched");
  EXPECT_EQ(description_length, 32);
  EXPECT_STREQ(pattern, "untouched");
  EXPECT_EQ(pattern_length, 32);
}

// The kind selects list 1 or 2 and the index a pattern within it. The plug-in has one pattern in
// list 1, so (1, 0) is the sole valid pair, and the last case fails on its null pointer alone.
INSTANTIATE_TEST_SUITE_P(Arguments, GetSupportedExtBadArgumentTest,
                         ::testing::Values(BadArgumentCase{1, 1, false},   // past list 1
                                           BadArgumentCase{2, 0, false},   // list 2 is empty
                                           BadArgumentCase{0, 0, false},
                                           BadArgumentCase{3, 0, false},
                                           BadArgumentCase{1, -1, false},
                                           BadArgumentCase{1, 0, true}));

TEST(GetPluginInfoTest, WritesTextsWithTerminatorsAndLeavesTheRest) {
  CPluginArchivePSX plugin;
  PluginInfoRecord info;
  // Bytes still 0xFF afterwards were not written by the call.
  std::memset(&info, 0xFF, sizeof info);
  ASSERT_EQ(plugin.GetPluginInfo(&info), kQdxSuccess);
  EXPECT_EQ(info.value_a, 2);
  EXPECT_EQ(info.value_b, 1);
  EXPECT_EQ(info.pattern_count_1, 1);
  EXPECT_EQ(info.pattern_count_2, 0);
  EXPECT_EQ(std::string(info.name), "RIV azovi Vozedez");
  // The name has 17 characters, so its terminator sits at index 17 and the marker must survive
  // from 18 on. The copy therefore stops at the terminator and does not clear the field; a host
  // must not read past it.
  EXPECT_EQ(info.name[17], '\0');
  // The cast is needed because a signed char holding 0xFF would compare as -1.
  for (int i = 18; i < 80; ++i) EXPECT_EQ(static_cast<unsigned char>(info.name[i]), 0xFF) << i;
  EXPECT_EQ(std::string(info.author), "Tavro");
  for (int i = 6; i < 20; ++i) EXPECT_EQ(static_cast<unsigned char>(info.author[i]), 0xFF) << i;
  EXPECT_EQ(std::string(info.version), "0.1");
  for (int i = 4; i < 20; ++i) EXPECT_EQ(static_cast<unsigned char>(info.version[i]), 0xFF) << i;
}

// A plug-in that overrides nothing: its set-up step must keep every text inside its field.
class BarePlugin : public CPluginBase {
 public:
  explicit BarePlugin(const Values& values) : CPluginBase(values) {}
};

TEST(CPluginBaseTest, SetUpCutsTextsThatDoNotFitTheirField) {
  const std::string long_name(100, 'n');
  const std::string long_author(25, 'a');
  // The name of 100 characters is cut to 79 and the author of 25 to 19, which leaves the last byte
  // of the 80-byte and 20-byte fields for the terminator.
  BarePlugin plugin({7, 8, long_name.c_str(), long_author.c_str(), "v", 0, 0, nullptr, nullptr});
  PluginInfoRecord info;
  std::memset(&info, 0xFF, sizeof info);
  ASSERT_EQ(plugin.GetPluginInfo(&info), kQdxSuccess);
  EXPECT_EQ(std::string(info.name), std::string(79, 'n'));
  EXPECT_EQ(std::string(info.author), std::string(19, 'a'));
  EXPECT_EQ(info.value_a, 7);
}

// The defaults report success without writing an output, so a caller has to set the flag, the
// handle and the count before the call to get a meaningful answer.
TEST(CPluginBaseTest, DefaultsRecogniseNothingAndListNothing) {
  BarePlugin plugin({0, 0, "bare", "", "", 0, 0, nullptr, nullptr});
  std::int32_t supported = 42;
  EXPECT_EQ(plugin.IsSupported(nullptr, &supported), kQdxSuccess);
  EXPECT_EQ(supported, 42);
  // A marker that is compared but never used as a handle.
  QdxMemoryHandle entries = reinterpret_cast<QdxMemoryHandle>(0x1);
  std::int32_t count = 9;
  EXPECT_EQ(plugin.GetArchiveInfo(nullptr, &entries, &count), kQdxSuccess);
  EXPECT_EQ(entries, reinterpret_cast<QdxMemoryHandle>(0x1));
  EXPECT_EQ(count, 9);
  EXPECT_EQ(plugin.Slot4(1, 2), kQdxSuccess);
  EXPECT_EQ(plugin.Slot10(1, 2, 3, 4, 5), kQdxSuccess);
}

// One record to copy by. The first three values are noise to the plain copy, which must depend on
// the two sizes alone.
struct PlainCopyCase {
  std::int32_t reserved;
  std::uint32_t format_id;
  std::uint32_t block_table;
  std::uint64_t size;
  std::uint64_t stored_size;
};

class PlainCopyTest : public ::testing::TestWithParam<PlainCopyCase> {};

TEST_P(PlainCopyTest, HandsTheBytesBackWhateverTheRecordHolds) {
  const PlainCopyCase& c = GetParam();
  BarePlugin plugin({0, 0, "bare", "", "", 0, 0, nullptr, nullptr});
  const std::uint8_t data[5] = {'h', 'e', 'l', 'l', 'o'};
  ArchiveEntryRecord entry{};
  entry.size = c.size;
  entry.stored_size = c.stored_size;
  entry.format_id = c.format_id;
  entry.block_table = c.block_table;
  // No table has such a block, so a copy that consulted the block fields could not succeed.
  entry.first_block = 0xFFFFFFFF;
  // Kept to prove at the end that GetFile leaves the host's record unchanged.
  const ArchiveEntryRecord before = entry;
  QdxMemoryHandle contents = nullptr;
  ASSERT_EQ(plugin.GetFile(c.reserved, data, &entry, &contents), kQdxSuccess);
  ASSERT_NE(contents, nullptr);
  const auto* bytes = static_cast<const std::uint8_t*>(platform::LockMovable(contents));
  // An empty file still gets a handle, as asserted above, but has no bytes to compare.
  if (c.size > 0) {
    EXPECT_EQ(std::memcmp(bytes, data, static_cast<std::size_t>(c.size)), 0);
  }
  platform::UnlockMovable(contents);
  platform::FreeMovable(contents);
  EXPECT_EQ(std::memcmp(&entry, &before, sizeof entry), 0);
}

// The third case asks for 3 of 5 stored bytes and must yield "hel": a size below the stored size
// is allowed, one above it is not.
INSTANTIATE_TEST_SUITE_P(Records, PlainCopyTest,
                         ::testing::Values(PlainCopyCase{0, 1, 0, 5, 5},
                                           PlainCopyCase{-7, 9, 77, 5, 5},
                                           PlainCopyCase{123, 0, 0xFFFFFFFF, 3, 5},
                                           PlainCopyCase{0, 1, 5, 0, 0}));

// A record of another format whose `size` exceeds the stored bytes the host handed over made the
// copy read past the host's buffer.
struct ForgedCopyCase {
  std::uint64_t size;
  std::uint64_t stored_size;
};

class PlainCopyOverreadTest : public ::testing::TestWithParam<ForgedCopyCase> {};

TEST_P(PlainCopyOverreadTest, SizeBeyondTheStoredBytesIsRefusedWithNothingHandedOver) {
  const ForgedCopyCase& c = GetParam();
  BarePlugin plugin({0, 0, "bare", "", "", 0, 0, nullptr, nullptr});
  const std::uint8_t data[5] = {'h', 'e', 'l', 'l', 'o'};
  ArchiveEntryRecord entry{};
  entry.size = c.size;
  entry.stored_size = c.stored_size;
  entry.format_id = 7;
  // Not null, so the test notices even a refused call that merely clears the handle.
  QdxMemoryHandle contents = reinterpret_cast<QdxMemoryHandle>(0x1);
  EXPECT_EQ(plugin.GetFile(0, data, &entry, &contents), kQdxBadInput);
  EXPECT_EQ(contents, reinterpret_cast<QdxMemoryHandle>(0x1));
}

// Sizes 6 and 1 are just over what is stored. 0x100000000 would become 0 if cut to 32 bits and
// slip under 5. In the last case both sizes agree, so comparing them is not enough; the size must
// be refused for not fitting 32 bits.
INSTANTIATE_TEST_SUITE_P(Records, PlainCopyOverreadTest,
                         ::testing::Values(ForgedCopyCase{6, 5}, ForgedCopyCase{1, 0},
                                           ForgedCopyCase{0x100000000ULL, 5},
                                           ForgedCopyCase{0x100000005ULL, 0x100000005ULL}));

}  // namespace
