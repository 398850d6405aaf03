/*
 * Follows block tables from Append, which takes ownership and returns a numeric reference, through
 * Resolve, which turns the reference back into the table's address, to their release with the
 * plug-in object. References count up from 1, and kNoTable marks a refused append. Forced
 * allocation failures cover the refusal, and recorded heap frees show the order of destruction.
 */
#include "plugin/block_table_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/platform.h"
#include "plugin/plugin_archive_psx.h"
#include "psarc/format.h"
#include "tests/support/allocation_failures.h"
#include "tests/support/plugin_driver.h"
#include "tests/support/sample_archives.h"
#include "tests/support/temp_file.h"

namespace {

// Each block length takes 4 bytes, so TableOf(2) allocates 8.
std::unique_ptr<BlockTable> TableOf(std::uint32_t value_count) {
  auto table = std::make_unique<BlockTable>();
  table->block_size = psarc::kAcceptedBlockSize;
  table->sizes.Allocate(value_count * 4);
  return table;
}

TEST(BlockTableRegistryTest, ReferencesResolveToTheirOwnTables) {
  BlockTableRegistry registry;
  std::unique_ptr<BlockTable> first = TableOf(1);
  std::unique_ptr<BlockTable> second = TableOf(2);
  // The addresses must be taken now, because Append leaves both pointers empty.
  const BlockTable* first_address = first.get();
  const BlockTable* second_address = second.get();
  const std::uint32_t a = registry.Append(std::move(first));
  const std::uint32_t b = registry.Append(std::move(second));
  EXPECT_NE(a, BlockTableRegistry::kNoTable);
  EXPECT_NE(a, b);
  EXPECT_EQ(registry.Resolve(a), first_address);
  EXPECT_EQ(registry.Resolve(b), second_address);
  EXPECT_EQ(registry.Resolve(BlockTableRegistry::kNoTable), nullptr);
  // Two appends gave references 1 and 2, so 3 is the first one out of range.
  EXPECT_EQ(registry.Resolve(3), nullptr);
  EXPECT_EQ(registry.Resolve(0xFFFFFFFF), nullptr);
}

TEST(BlockTableRegistryTest, AppendThatCannotGrowGivesTheTableBack) {
  // The queue grows in chunks; append until one append needs new room and cannot have it.
  BlockTableRegistry registry;
  std::uint32_t appended = 0;
  bool refused = false;
  // The limit ends the loop should no append ever be refused.
  while (!refused && appended < 10000) {
    // Built before the failure is armed, so the allocation that fails is the registry's own.
    std::unique_ptr<BlockTable> table = TableOf(1);
    std::uint32_t reference;
    {
      testing_support::ScopedAllocationFailure fail_first(1);
      reference = registry.Append(std::move(table));
    }
    refused = reference == BlockTableRegistry::kNoTable;
    if (!refused) ++appended;
  }
  ASSERT_TRUE(refused);
  EXPECT_EQ(registry.TableCount(), appended);
  // With references starting at 1, the count is also the last accepted reference, which must
  // survive the refusal.
  EXPECT_NE(registry.Resolve(appended), nullptr);
}

TEST(CPluginArchivePsxTest, DestructionReleasesEveryTableInOrderSizesFirst) {
  const archive_builder::Bytes archive = archive_builder::BuildNamedArchive(testing_support::ThreeFiles()).bytes;
  testing_support::TempArchiveFile file(archive);
  const SourceDescriptor source{file.Handle(), archive.data()};
  std::vector<const void*> expected;
  {
    auto plugin = std::make_unique<CPluginArchivePSX>();
    for (int listing = 0; listing < 3; ++listing) {
      QdxMemoryHandle entries = nullptr;
      std::int32_t count = 0;
      ASSERT_EQ(plugin->GetArchiveInfo(&source, &entries, &count), kQdxSuccess);
      // Freeing the listing leaves its block table in the registry.
      platform::FreeMovable(entries);
    }
    ASSERT_EQ(plugin->Registry().TableCount(), 3u);
    for (std::uint32_t reference = 1; reference <= 3; ++reference) {
      const BlockTable* table = plugin->Registry().Resolve(reference);
      // Read before the object is destroyed: a table's length bytes are freed by its destructor,
      // then the table's own memory.
      expected.push_back(table->sizes.bytes);
      expected.push_back(table);
    }
    testing_support::FreedHeapBlocks::StartRecording();
    plugin.reset();
    testing_support::FreedHeapBlocks::StopRecording();
  }
  // Three tables give six expected frees; blocks released after them are not checked.
  ASSERT_GE(testing_support::FreedHeapBlocks::Count(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(testing_support::FreedHeapBlocks::At(i), expected[i]) << i;
  }
}

}  // namespace
