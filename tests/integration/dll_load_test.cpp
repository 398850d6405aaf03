// The real DLL, loaded as a host loads it, over the real kernel32 movable blocks.

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "tools/common/archive/plugin_module.h"

namespace {

class DllLoadTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so the tests may use the module's
  // function pointers unchecked.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(module_.Load(PluginModule::DefaultPath(), &error)) << error;
  }
  PluginModule module_;
};

TEST_F(DllLoadTest, ReportsItsInfoAndPattern) {
  PluginInfoRecord info;
  // With no zero byte left in the record, the string comparisons below can match only if the call
  // wrote the terminators itself.
  std::memset(&info, 0xFF, sizeof info);
  ASSERT_EQ(module_.get_plugin_info(&info), kQdxSuccess);
  EXPECT_STREQ(info.name, "RIV azovi Vozedez");
  EXPECT_STREQ(info.author, "Tavro");
  EXPECT_STREQ(info.version, "0.1");
  EXPECT_EQ(info.pattern_count_1, 1);
  EXPECT_EQ(info.pattern_count_2, 0);
  char description[32];
  char pattern[32];
  // The lengths go in as buffer capacities and are overwritten by the call, so they need real
  // variables and cannot be shared.
  std::int32_t description_length = sizeof description;
  std::int32_t pattern_length = sizeof pattern;
  ASSERT_EQ(module_.get_supported_ext(1, 0, description, &description_length, pattern,
                                      &pattern_length),
            kQdxSuccess);
  EXPECT_STREQ(description, "PSX Archive");
  EXPECT_STREQ(pattern, "*.psarc");
}

TEST_F(DllLoadTest, PlainCopyComesBackInAMovableBlockTheHostFrees) {
  const std::uint8_t data[6] = {'b', 'y', 't', 'e', 's', '!'};
  ArchiveEntryRecord entry{};
  entry.size = sizeof data;
  entry.stored_size = sizeof data;
  entry.format_id = 0;
  HGLOBAL contents = nullptr;
  ASSERT_EQ(module_.get_file(0, data, &entry, &contents), kQdxSuccess);
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(GlobalSize(contents), sizeof data);
  // Handed over unlocked.
  EXPECT_EQ(GlobalFlags(contents) & GMEM_LOCKCOUNT, 0u);
  // A movable block's handle is not its address; the bytes can be read only between the lock and
  // the unlock.
  const void* address = GlobalLock(contents);
  EXPECT_EQ(std::memcmp(address, data, sizeof data), 0);
  GlobalUnlock(contents);
  // GlobalFree returns null on success, so this proves that the caller can free the block it was
  // given.
  EXPECT_EQ(GlobalFree(contents), nullptr);
}

// A forged record of another format that claims more bytes than the host handed over faulted in
// the DLL's copy; the stored bytes end at a page the process may not read.
TEST_F(DllLoadTest, PlainCopyOfAForgedSizeNeverReadsPastTheHostsBytes) {
  SYSTEM_INFO system{};
  GetSystemInfo(&system);
  const DWORD page = system.dwPageSize;
  // Two adjoining pages: the first will hold the stored bytes, the second becomes the barrier
  // behind them.
  auto* pages = static_cast<std::uint8_t*>(
      VirtualAlloc(nullptr, 2 * page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old_protection = 0;
  // From here a single byte read from the second page raises an access violation instead of
  // passing unnoticed.
  ASSERT_TRUE(VirtualProtect(pages + page, page, PAGE_NOACCESS, &old_protection));
  const std::uint32_t stored = 16;
  // With 4096-byte pages the data takes offsets 4080 to 4095, so the seventeenth byte is already
  // unreadable.
  std::uint8_t* data = pages + page - stored;
  std::memset(data, 'x', stored);
  ArchiveEntryRecord entry{};
  // The record claims 16384 bytes on such a page size, against 16 that are stored.
  entry.size = 4 * page;
  entry.stored_size = stored;
  entry.format_id = 3;
  HGLOBAL contents = nullptr;
  EXPECT_EQ(module_.get_file(0, data, &entry, &contents), kQdxBadInput);
  EXPECT_EQ(contents, nullptr);
  // MEM_RELEASE requires size 0 and the address VirtualAlloc returned; it frees both pages
  // together.
  VirtualFree(pages, 0, MEM_RELEASE);
}

// The strings a Windows user sees in the file's properties, each as the release states it.
TEST(DllVersionResourceTest, NamesTheReleaseInTheFilesProperties) {
  const std::string path = PluginModule::DefaultPath();
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u) << path << " has no version resource";
  std::string info(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, info.data()));
  // Looks up one string of the resource. VerQueryValueA points `text` into `info`, so the result
  // is copied into a string of its own.
  const auto value = [&](const char* name) {
    char* text = nullptr;
    UINT length = 0;
    const std::string key = std::string("\\StringFileInfo\\040904B0\\") + name;
    // A missing entry yields a text that equals none of the expected values, so the comparison
    // fails and prints it.
    if (!VerQueryValueA(info.data(), key.c_str(), reinterpret_cast<void**>(&text), &length)) {
      return std::string("(none)");
    }
    return std::string(text);
  };
  EXPECT_EQ(value("FileVersion"), PSARC_VERSION);
  EXPECT_EQ(value("ProductVersion"), PSARC_VERSION);
  EXPECT_EQ(value("OriginalFilename"), "psarc.dll");
  EXPECT_EQ(value("ProductName"), "psarc plug-in");
  EXPECT_EQ(value("FileDescription"), "PSARC archive plug-in");
  EXPECT_NE(value("LegalCopyright").find("The psarc plug-in authors"), std::string::npos);
}

}  // namespace
