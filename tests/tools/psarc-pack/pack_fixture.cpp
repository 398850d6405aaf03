/*
 * Lays out files for the packing tests, builds their requests, and reads a packed archive back
 * through the plug-in's exports. A file that cannot be written or an archive that cannot be listed
 * or extracted is recorded as a test failure, not returned to the caller.
 */
#include "tests/tools/psarc-pack/pack_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "tests/support/plugin_driver.h"

namespace pack_fixture {

void WriteBytes(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed as well, so this one check covers both steps.
  EXPECT_TRUE(out) << path;
}

void WriteTree(const fs::path& folder, const std::map<std::string, Bytes>& files) {
  // The names are UTF-8; Windows would read a plain narrow string in its own code page.
  for (const auto& [name, contents] : files) WriteBytes(folder / fs::u8path(name), contents);
}

archive_builder::PackRequest RequestFor(const fs::path& archive,
                                        const std::vector<fs::path>& inputs) {
  archive_builder::PackRequest request;
  request.archive = archive.u8string();
  for (const fs::path& input : inputs) request.inputs.push_back(input.u8string());
  request.jobs = 2;
  return request;
}

std::map<std::string, Bytes> ContentsByName(const Bytes& archive) {
  const testing_support::Listed listed = testing_support::ListThroughExports(archive);
  EXPECT_EQ(listed.result, kQdxSuccess);
  const auto extracted = testing_support::ExtractAll(archive, listed);
  std::map<std::string, Bytes> contents;
  // Record 0 is the names block, so files start at 1. The extracted results share the records'
  // indexes.
  for (std::size_t i = 1; i < listed.records.size(); ++i) {
    EXPECT_EQ(extracted[i].result, kQdxSuccess) << listed.records[i].name;
    contents[listed.records[i].name] = extracted[i].contents;
  }
  return contents;
}

std::vector<std::string> FilesBelow(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& item : fs::recursive_directory_iterator(folder)) {
    if (item.is_regular_file()) names.push_back(item.path().lexically_relative(folder).generic_u8string());
  }
  // Directory iteration has no fixed order, so the names are sorted to compare with a written
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace pack_fixture
