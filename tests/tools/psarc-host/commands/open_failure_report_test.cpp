// How the commands tell an archive's failure to open, and the exit status each failure stands
// for.

#include <gtest/gtest.h>

#include <string>

#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/open_failure_report.h"

namespace {

using Kind = host::OpenFailure::Kind;

// One failure with the line and the status it must give. The label becomes part of the test's
// name, so it must be unique and hold just letters, digits and underscores.
struct ReportCase {
  const char* label;
  host::OpenFailure failure;
  const char* message;  // the whole line
  int status;
};

class OpenFailureReportTest : public ::testing::TestWithParam<ReportCase> {};

// Standard error is captured around the report alone. StatusOfOpenFailure is then asked
// separately, so the two functions cannot drift apart on what a failure's status is.
TEST_P(OpenFailureReportTest, PrintsTheLineAndGivesTheStatus) {
  const ReportCase& c = GetParam();
  ::testing::internal::CaptureStderr();
  const int status = host::ReportOpenFailure("a.psarc", c.failure);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.message);
  EXPECT_EQ(status, c.status);
  EXPECT_EQ(host::StatusOfOpenFailure(c.failure), c.status);
}

// The kind decides the wording: "cannot open" goes before the name, "cannot list:" after it, and
// an opened archive prints nothing. For recognition and listing the case also carries a plug-in
// code, as kQdxNoMemory with kExitNoMemory. Rows that leave the code out get the member's default.
INSTANTIATE_TEST_SUITE_P(
    Failures, OpenFailureReportTest,
    ::testing::Values(
        ReportCase{"Opened", {}, "", host::kExitSuccess},
        ReportCase{"Folder", {Kind::kNotAFile, "a folder, not an archive"},
                   "psarc-host: a.psarc: a folder, not an archive\n", host::kExitUsageOrIo},
        ReportCase{"SystemRefuses", {Kind::kCannotOpen, "Permission denied"},
                   "psarc-host: cannot open a.psarc: Permission denied\n", host::kExitUsageOrIo},
        ReportCase{"NotTaken", {Kind::kNotTaken, "not a PSARC file"},
                   "psarc-host: a.psarc: not a PSARC file\n", host::kExitNotRecognised},
        ReportCase{"RecognitionOutOfMemory", {Kind::kRecognition, "no memory", kQdxNoMemory},
                   "psarc-host: a.psarc: no memory\n", host::kExitNoMemory},
        ReportCase{"ListingRefused", {Kind::kListing, "damaged", kQdxBadInput},
                   "psarc-host: a.psarc: cannot list: damaged\n", host::kExitCannotRead},
        ReportCase{"ShortListing", {Kind::kShortListing, "fewer records"},
                   "psarc-host: a.psarc: fewer records\n", host::kExitCannotRead}),
    [](const ::testing::TestParamInfo<ReportCase>& info) { return info.param.label; });

}  // namespace
