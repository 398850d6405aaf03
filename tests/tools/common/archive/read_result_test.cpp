#include "tools/common/archive/read_result.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "contract/host_interface.h"

namespace {

struct ResultCase {
  std::int32_t result;
  int status;
};

class StatusOfResultTest : public ::testing::TestWithParam<ResultCase> {};

// A lack of memory is 4 whoever lacked it, the plug-in or psarc-host; every other failure to
// read an entry is 3.
TEST_P(StatusOfResultTest, LackOfMemoryIsFourOnEitherSide) {
  EXPECT_EQ(host::StatusOfResult(GetParam().result), GetParam().status) << GetParam().result;
}

INSTANTIATE_TEST_SUITE_P(
    Results, StatusOfResultTest,
    ::testing::Values(ResultCase{kQdxSuccess, host::kExitSuccess},
                      ResultCase{kQdxNoMemory, host::kExitNoMemory},
                      ResultCase{host::kHostNoMemory, host::kExitNoMemory},
                      ResultCase{kQdxBadInput, host::kExitCannotRead},
                      ResultCase{host::kHostArchiveChanged, host::kExitCannotRead},
                      ResultCase{7, host::kExitCannotRead}));

}  // namespace
