// The table of views alive at once: a place is taken and given back, its fault mark belongs to
// the view that faulted and never to the next one in that place, and a full table says so.

#include "tools/common/archive/mapped_view_guard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MappedViewGuardTest, PlaceReusedAfterAFaultStartsUnmarked) {
  const int cut = host::GuardRange(0x10000, 0x20000);
  ASSERT_GE(cut, 0);
  host::MarkFaulted(cut);
  EXPECT_TRUE(host::RangeFaulted(cut));
  host::ReleaseRange(cut);
  const int sound = host::GuardRange(0x30000, 0x40000);
  ASSERT_EQ(sound, cut);
  EXPECT_FALSE(host::RangeFaulted(sound));
  host::ReleaseRange(sound);
}

TEST(MappedViewGuardTest, AddressIsFoundOnlyWhileItsRangeIsHeld) {
  const int place = host::GuardRange(0x50000, 0x60000);
  ASSERT_GE(place, 0);
  EXPECT_EQ(host::PlaceOfAddress(0x50000), place);
  EXPECT_EQ(host::PlaceOfAddress(0x5FFFF), place);
  EXPECT_EQ(host::PlaceOfAddress(0x60000), -1);
  EXPECT_EQ(host::RangeBegin(place), 0x50000u);
  EXPECT_EQ(host::RangeEnd(place), 0x60000u);
  host::ReleaseRange(place);
  EXPECT_EQ(host::PlaceOfAddress(0x50000), -1);
  EXPECT_FALSE(host::RangeFaulted(-1));
}

TEST(MappedViewGuardTest, FullTableRefusesAViewUntilAPlaceIsReleased) {
  std::vector<int> places;
  for (int place = host::GuardRange(0x1000, 0x2000); place >= 0;
       place = host::GuardRange(0x1000, 0x2000)) {
    places.push_back(place);
    ASSERT_LT(places.size(), 100000u);
  }
  ASSERT_FALSE(places.empty());
  host::ReleaseRange(places[places.size() / 2]);
  EXPECT_EQ(host::GuardRange(0x1000, 0x2000), places[places.size() / 2]);
  for (const int place : places) host::ReleaseRange(place);
  // Every place given back: the table takes as many views again.
  std::vector<int> again;
  for (int place = host::GuardRange(0x1000, 0x2000); place >= 0;
       place = host::GuardRange(0x1000, 0x2000)) {
    again.push_back(place);
  }
  EXPECT_EQ(again.size(), places.size());
  for (const int place : again) host::ReleaseRange(place);
}

}  // namespace
