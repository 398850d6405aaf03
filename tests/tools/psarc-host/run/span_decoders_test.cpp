// The spans of one entry decoded ahead on several threads and taken in order: the bytes in
// order whatever thread finished first, the first span that fails told at its place, and a
// budget smaller than the spans decoded ahead slowing them, never stopping them.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/temp_file.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/archive.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/psarc-host/run/memory_budget.h"
#include "tools/psarc-host/run/span_decoders.h"

namespace {

using archive_builder::Bytes;

constexpr std::uint32_t kBlocks = 37;  // spans of one and two blocks, a short block last
constexpr std::uint64_t kMiB = 1 << 20;

// Text and noise by turns, so that spans cost the decoders unlike times.
Bytes Contents() {
  Bytes contents;
  for (std::uint32_t k = 0; k < kBlocks; ++k) {
    const std::size_t length = k + 1 < kBlocks ? archive_builder::kBlockSize : 777;
    const Bytes block = k % 3 == 0 ? archive_builder::NoiseBytes(length, k + 1)
                                   : archive_builder::PatternBytes(length, k + 1);
    contents.insert(contents.end(), block.begin(), block.end());
  }
  return contents;
}

class OrderedSpansTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugin_.Load(PluginModule::DefaultPath(), &error)) << error;
    const std::string names = "big.bin\n";
    entries_ = {archive_builder::EntryOf(Bytes(names.begin(), names.end()),
                                         archive_builder::Storage::kZlib),
                archive_builder::EntryOf(contents_, archive_builder::Storage::kSmallest)};
  }
  void TearDown() override {
    std::error_code ignored;
    for (const std::string& path : paths_) std::filesystem::remove(path, ignored);
  }

  // The entry's spans as the decoders hand them over, joined; `failed_at`: the number of the
  // span whose result was not success (the spans then stop), or -1.
  Bytes Joined(const Bytes& archive_bytes, std::uint64_t span_bytes, unsigned threads,
               std::uint64_t budget_bytes, int* failed_at) {
    paths_.push_back(testing_support::WriteTempFile(archive_bytes));
    host::Archive archive(plugin_, paths_.back());
    EXPECT_FALSE(archive.Open().Failed());
    const host::EntrySpans spans = archive.Spans(archive.Records()[1], span_bytes);
    EXPECT_TRUE(spans.Cut());
    host::MemoryBudget budget(budget_bytes);
    host::SpanDecoders decoders(threads);
    host::OrderedSpans ordered(archive, spans, decoders, budget);
    Bytes joined;
    *failed_at = -1;
    while (ordered.NextNumber() < spans.Count()) {
      const std::size_t number = ordered.NextNumber();
      std::unique_ptr<host::DecodedSpan> span;
      if (ordered.Next(&span) != kQdxSuccess) {
        *failed_at = static_cast<int>(number);
        break;
      }
      joined.insert(joined.end(), span->bytes.Bytes(), span->bytes.Bytes() + span->bytes.Size());
    }
    return joined;
  }

  PluginModule plugin_;
  const Bytes contents_ = Contents();
  std::vector<archive_builder::EntrySpec> entries_;
  std::vector<std::string> paths_;
};

struct Layout {
  std::uint64_t span_bytes;
  unsigned threads;
  std::uint64_t budget_bytes;
};

TEST_F(OrderedSpansTest, SpansComeInOrderBytesExactOnAnyNumberOfThreads) {
  const Bytes archive = archive_builder::BuildArchive(entries_).bytes;
  const std::uint64_t block = archive_builder::kBlockSize;
  for (const Layout& layout : {Layout{block, 0, 64 * kMiB}, Layout{block, 1, 64 * kMiB},
                               Layout{block, 8, 64 * kMiB}, Layout{2 * block, 3, 64 * kMiB},
                               // Room for two spans: the decoders ahead wait, the next never.
                               Layout{block, 8, 2 * block}}) {
    SCOPED_TRACE(std::to_string(layout.span_bytes) + " bytes, " +
                 std::to_string(layout.threads) + " threads, budget " +
                 std::to_string(layout.budget_bytes));
    int failed_at = 0;
    const Bytes joined =
        Joined(archive, layout.span_bytes, layout.threads, layout.budget_bytes, &failed_at);
    EXPECT_EQ(failed_at, -1);
    EXPECT_TRUE(joined == contents_) << joined.size() << " bytes of " << contents_.size();
  }
}

// A damaged block fails its own span, at its place in the order, though later spans decoded
// ahead of it: the spans before it came whole, nothing after it.
TEST_F(OrderedSpansTest, FirstSpanThatFailsIsToldAtItsPlaceAfterTheSpansBeforeIt) {
  archive_builder::BuiltArchive built = archive_builder::BuildArchive(entries_);
  constexpr std::uint32_t kDamaged = 22;  // a text block, zlib
  std::uint64_t at = built.entries[1].data_offset;
  for (std::uint32_t k = 0; k < kDamaged; ++k) at += entries_[1].blocks[k].stored.size();
  built.bytes[at + 10] ^= 0x5A;
  int failed_at = 0;
  const Bytes joined = Joined(built.bytes, archive_builder::kBlockSize, 6, 64 * kMiB, &failed_at);
  EXPECT_EQ(failed_at, static_cast<int>(kDamaged));
  EXPECT_TRUE(joined == Bytes(contents_.begin(), contents_.begin() + kDamaged * archive_builder::kBlockSize));
}

}  // namespace
