// psarc-host's list --json over the real plug-in module beside the test program: names are
// bytes, and a name that is no UTF-8 comes as text with U+FFFD and exactly as hex digits.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

TEST(ListJsonTest, NameThatIsNoUtf8ComesAsReplacedTextAndExactHex) {
  PluginModule plugin;
  std::string error;
  ASSERT_TRUE(plugin.Load(PluginModule::DefaultPath(), &error)) << error;
  const std::string archive = testing_support::WriteTempFile(
      archive_builder::BuildNamedArchive({{"caf\xC3\xA9.txt", {'1'}},
                                  {"a\xFF\xC3z", {'2'}},
                                  {"over\xC0\xAFlong", {'3'}}})
          .bytes);
  testing::internal::CaptureStdout();
  host::ListOptions options;
  options.archive = archive;
  options.format = host::ListFormat::kJson;
  const int status = host::RunList(plugin, options);
  const std::string printed = testing::internal::GetCapturedStdout();
  std::filesystem::remove(archive);
  ASSERT_EQ(status, host::kExitSuccess);
  const nlohmann::json entries = nlohmann::json::parse(printed).at("entries");
  ASSERT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries[1].at("name"), "caf\xC3\xA9.txt");
  EXPECT_FALSE(entries[1].contains("name_hex"));
  EXPECT_EQ(entries[2].at("name"), "a\xEF\xBF\xBD\xEF\xBF\xBDz");
  EXPECT_EQ(entries[2].at("name_hex"), "61ffc37a");
  // An overlong form of '/' is no UTF-8 either.
  EXPECT_EQ(entries[3].at("name_hex"), "6f766572c0af6c6f6e67");
}

}  // namespace
