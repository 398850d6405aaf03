#pragma once

// What the tests of extract share: the real plug-in module beside the test program (the DLL
// under Wine), archives built here, and fresh output folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/read_back.h"
#include "tests/support/temp_file.h"
#include "tests/support/temp_folder.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/system/native_path.h"
#include "tools/psarc-host/commands/commands.h"

namespace testing_support {

using archive_builder::Bytes;
using archive_builder::NamedFile;

inline std::string ModuleBeside(const std::string& file_name) {
  const std::string path = PluginModule::DefaultPath();
  return path.substr(0, path.find_last_of("\\/") + 1) + file_name;
}

// The lines of what a command printed, without their line feeds.
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The bytes of every file directly in `relative` under `folder`.
inline std::multiset<Bytes> ContentsOfFolder(const std::string& folder, const std::string& relative) {
  std::multiset<Bytes> contents;
  const auto path = std::filesystem::u8path(host::NativePath(folder, relative));
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    if (entry.is_regular_file()) contents.insert(ReadBack(entry.path().u8string()));
  }
  return contents;
}

class ExtractFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugin_.Load(ModuleBeside(kModuleName), &error)) << error;
  }

  // `level` 1 where a fixture is large and its compression does not matter.
  std::string ArchiveOf(const std::vector<NamedFile>& files, int level = 9) {
    archives_.push_back(
        testing_support::WriteTempFile(archive_builder::BuildNamedArchive(files, level).bytes));
    return archives_.back();
  }

  int Extract(const std::string& archive, const std::string& folder, unsigned jobs = 0,
              std::vector<std::string> patterns = {},
              host::EarlierFiles earlier_files = host::EarlierFiles::kKeepAndTell) {
    host::ExtractOptions options;
    options.archive = archive;
    options.folder = folder;
    options.jobs = jobs;
    options.patterns = std::move(patterns);
    options.earlier_files = earlier_files;
    return host::RunExtract(plugin_, options);
  }

  int Test(const std::string& archive, unsigned jobs = 0) {
    host::ExtractOptions options;
    options.mode = host::ExtractMode::kTest;
    options.archive = archive;
    options.jobs = jobs;
    return host::RunExtract(plugin_, options);
  }

  void TearDown() override {
    for (const std::string& archive : archives_) std::filesystem::remove(archive);
  }

#if defined(_WIN32)
  static constexpr const char* kModuleName = "psarc.dll";
#else
  static constexpr const char* kModuleName = "psarc.so";
#endif
  PluginModule plugin_;
  std::vector<std::string> archives_;
};

}  // namespace testing_support
