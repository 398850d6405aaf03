// The room a thread keeps for entries' stored bytes: every take gives the file's own bytes,
// whatever order the entries come in, and one read serves the entries that follow it closely.

#include "tools/common/archive/stored_room.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/file_cutter.h"
#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"

namespace {

using host::StoredRoom;

constexpr std::uint64_t kFileLength = 3 * std::uint64_t{StoredRoom::kReadAheadBytes} + 777;

struct Take {
  std::uint64_t offset;
  std::uint32_t count;
};

struct TakesCase {
  const char* label;
  std::vector<Take> takes;
};

// Entries as one worker of several takes them: every `stride`-th of entries `size` bytes long.
std::vector<Take> EveryOther(std::uint64_t first, std::uint32_t size, std::uint32_t stride,
                             std::size_t count) {
  std::vector<Take> takes;
  for (std::size_t k = 0; k < count; ++k) takes.push_back({first + k * stride * size, size});
  return takes;
}

class StoredRoomTest : public ::testing::TestWithParam<TakesCase> {};

TEST_P(StoredRoomTest, EveryTakeGivesTheFileBytesAtItsOffset) {
  const archive_builder::Bytes bytes = archive_builder::NoiseBytes(kFileLength, 5);
  testing_support::TempArchiveFile file(bytes);
  StoredRoom room;
  for (const Take& take : GetParam().takes) {
    SCOPED_TRACE(testing::Message() << take.offset << " + " << take.count);
    const std::uint8_t* taken = room.Take(file.Handle(), kFileLength, take.offset, take.count);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(std::memcmp(taken, bytes.data() + take.offset, take.count), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Orders, StoredRoomTest,
    ::testing::Values(
        TakesCase{"one_after_another", EveryOther(0, 16, 1, 5000)},
        TakesCase{"one_worker_of_fifteen", EveryOther(3, 16, 15, 800)},
        TakesCase{"past_several_reads_ahead", EveryOther(0, 3000, 2, 30)},
        TakesCase{"just_too_far_apart_to_read_ahead",
                  EveryOther(0, 100, StoredRoom::kCloseStride / 100 + 1, 20)},
        TakesCase{"larger_than_a_close_stride",
                  EveryOther(0, StoredRoom::kCloseStride + 1, 1, 20)},
        TakesCase{"backwards", {{9000, 10}, {8000, 10}, {7990, 20}, {0, 1}, {8995, 30}}},
        TakesCase{"overlapping_and_again", {{100, 50}, {120, 50}, {120, 50}, {100, 8000}}},
        TakesCase{"up_to_the_end_of_the_file",
                  {{kFileLength - 40000, 16}, {kFileLength - 39980, 16}, {kFileLength - 100, 100},
                   {kFileLength - 1, 1}}},
        TakesCase{"across_the_end_of_a_read_ahead",
                  {{0, 16}, {16, 16}, {StoredRoom::kReadAheadBytes, 64},
                   {StoredRoom::kReadAheadBytes + 100, 4000}}}),
    [](const ::testing::TestParamInfo<TakesCase>& info) { return std::string(info.param.label); });

// What a room gives once the file has changed length after its first read: the bytes of an
// entry that read took stand (they are the file's as listed); any entry it did not take is read
// now and refused.
struct AfterChangeCase {
  const char* label;
  Take first;
  Take second;
  bool second_given;
};

class StoredRoomAfterChangeTest : public ::testing::TestWithParam<AfterChangeCase> {};

TEST_P(StoredRoomAfterChangeTest, OnlyWhatTheReadBeforeTheChangeTookIsGiven) {
  const AfterChangeCase& scene = GetParam();
  const archive_builder::Bytes bytes = archive_builder::NoiseBytes(kFileLength, 9);
  testing_support::TempArchiveFile file(bytes);
  StoredRoom room;
  // The take before the first one is what makes the first read ahead, when the two are close.
  ASSERT_NE(room.Take(file.Handle(), kFileLength, 0, 16), nullptr);
  ASSERT_NE(room.Take(file.Handle(), kFileLength, scene.first.offset, scene.first.count), nullptr);
  if (!testing_support::CutFile(file.Path(), kFileLength + 1)) {
    GTEST_SKIP() << "this system cannot change the file";
  }
  const std::uint8_t* second =
      room.Take(file.Handle(), kFileLength, scene.second.offset, scene.second.count);
  ASSERT_EQ(second != nullptr, scene.second_given);
  if (second != nullptr) {
    EXPECT_EQ(std::memcmp(second, bytes.data() + scene.second.offset, scene.second.count), 0);
  }
}

constexpr std::uint64_t kNear = 16 + 200;  // close behind the take at 0
constexpr std::uint64_t kFar = 16 + StoredRoom::kCloseStride + 1;

INSTANTIATE_TEST_SUITE_P(
    Scenes, StoredRoomAfterChangeTest,
    ::testing::Values(
        AfterChangeCase{"close_behind_within_the_read_ahead", {kNear, 16}, {kNear + 5000, 16}, true},
        AfterChangeCase{"the_same_entry_again", {kNear, 16}, {kNear, 16}, true},
        AfterChangeCase{"last_byte_of_the_read_ahead",
                        {kNear, 16},
                        {kNear + StoredRoom::kReadAheadBytes + 15, 1},
                        true},
        AfterChangeCase{"one_byte_past_the_read_ahead",
                        {kNear, 16},
                        {kNear + StoredRoom::kReadAheadBytes + 15, 2},
                        false},
        AfterChangeCase{"after_an_entry_read_alone", {kFar, 16}, {kFar + 100, 16}, false},
        AfterChangeCase{"before_the_read", {kNear, 16}, {kNear - 100, 16}, false}),
    [](const ::testing::TestParamInfo<AfterChangeCase>& info) {
      return std::string(info.param.label);
    });

// A file cut short since it was listed gives no bytes of the entries past its new end.
TEST(StoredRoomCutTest, EntryPastTheEndOfACutFileIsRefused) {
  const archive_builder::Bytes bytes = archive_builder::NoiseBytes(kFileLength, 11);
  testing_support::TempArchiveFile file(bytes);
  if (!testing_support::CutFile(file.Path(), 1000)) {
    GTEST_SKIP() << "this system cannot change the file";
  }
  StoredRoom room;
  EXPECT_EQ(room.Take(file.Handle(), kFileLength, 990, 20), nullptr);
  EXPECT_EQ(room.Take(file.Handle(), kFileLength, 1200, 16), nullptr);
  // Within what is left, the length no longer is the listed one either.
  EXPECT_EQ(room.Take(file.Handle(), kFileLength, 0, 16), nullptr);
}

}  // namespace
