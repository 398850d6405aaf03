// The one way an entry is decoded, seen from a sink that records what it is handed: the spans
// in order bytes exact with their claims, a damaged block's failure with its facts and no span
// after it, a sink that takes no more, and a span refused for memory tried once more alone.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/temp_file.h"
#include "tests/tools/psarc-host/commands/extract_fixture.h"
#include "tools/archive_builder/archive_builder.h"
#include "tools/common/archive/archive.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/archive/read_result.h"
#include "tools/common/console/exit_status.h"
#include "tools/psarc-host/run/entry_reader.h"
#include "tools/psarc-host/run/memory_budget.h"
#include "tools/psarc-host/run/span_decoders.h"

namespace {

using archive_builder::Bytes;
using archive_builder::kBlockSize;
using Kind = host::EntryFailure::Kind;

constexpr std::uint32_t kBlocks = 37;  // spans of one to four blocks, a short block last
constexpr std::uint64_t kShortLastBlock = 777;
constexpr std::uint64_t kMiB = 1 << 20;
constexpr std::uint64_t kWhole = std::uint64_t{1} << 40;  // span_bytes that never cut it

#if defined(_WIN32)
constexpr const char* kRefusingOnceModule = "psarc_refusing_once.dll";
#else
constexpr const char* kRefusingOnceModule = "psarc_refusing_once.so";
#endif

// Noise (stored raw) every third block, text (zlib) between, so that spans take unlike times.
Bytes Contents() {
  Bytes contents;
  for (std::uint32_t k = 0; k < kBlocks; ++k) {
    const std::size_t length = k + 1 < kBlocks ? kBlockSize : kShortLastBlock;
    const Bytes block = k % 3 == 0 ? archive_builder::NoiseBytes(length, k + 1)
                                   : archive_builder::PatternBytes(length, k + 1);
    contents.insert(contents.end(), block.begin(), block.end());
  }
  return contents;
}

// Records what the reader hands over; takes no more after `take_at_most` spans.
class RecordingSink final : public host::SpanSink {
 public:
  explicit RecordingSink(std::size_t take_at_most = std::numeric_limits<std::size_t>::max())
      : take_at_most_(take_at_most) {}

  void Begin(std::size_t count) override { begun.push_back(count); }
  bool Take(std::unique_ptr<host::DecodedSpan> span, const ArchiveEntryRecord& record) override {
    records.push_back(record);
    claimed.push_back(span->claim != nullptr);
    sizes.push_back(span->bytes.Size());
    joined.insert(joined.end(), span->bytes.Bytes(), span->bytes.Bytes() + span->bytes.Size());
    return records.size() < take_at_most_;
  }

  std::vector<std::size_t> begun;  // each Begin's count
  std::vector<ArchiveEntryRecord> records;
  std::vector<bool> claimed;          // whether each span came with its share of the budget
  std::vector<std::uint64_t> sizes;   // the decoded bytes of each
  Bytes joined;

 private:
  const std::size_t take_at_most_;
};

class EntryReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(plugin_.Load(PluginModule::DefaultPath(), &error)) << error;
  }
  void TearDown() override {
    std::error_code ignored;
    for (const std::string& path : paths_) std::filesystem::remove(path, ignored);
  }

  // An archive of a names block, `pad` bytes of noise in another entry (stored as they are, so
  // that they move the large entry's stored bytes by as many) and the large entry, last.
  archive_builder::BuiltArchive Built(std::size_t pad) const {
    const std::string names = "pad.bin\nbig.bin\n";
    return archive_builder::BuildArchive(
        {archive_builder::EntryOf(Bytes(names.begin(), names.end()),
                                  archive_builder::Storage::kZlib),
         archive_builder::EntryOf(archive_builder::NoiseBytes(pad, 3),
                                  archive_builder::Storage::kSmallest),
         big_});
  }
  // The archive with one byte of the large entry's block `block` changed.
  archive_builder::BuiltArchive DamagedInBlock(std::uint32_t block) const {
    archive_builder::BuiltArchive built = Built(100);
    std::uint64_t at = built.entries[2].data_offset;
    for (std::uint32_t k = 0; k < block; ++k) at += big_.blocks[k].stored.size();
    built.bytes[at + 10] ^= 0x5A;
    return built;
  }
  std::string Write(const Bytes& bytes) {
    paths_.push_back(testing_support::WriteTempFile(bytes));
    return paths_.back();
  }

  // The spans of `entry` as recorded: consecutive blocks from the entry's first, each of
  // `span_bytes` but the last, each with its claim, and as many decoded bytes as its record says.
  static void ExpectSpansInOrder(const RecordingSink& sink, const ArchiveEntryRecord& entry,
                                 std::uint64_t span_bytes) {
    std::uint64_t before = 0;
    for (std::size_t k = 0; k < sink.records.size(); ++k) {
      SCOPED_TRACE(k);
      const ArchiveEntryRecord& record = sink.records[k];
      EXPECT_EQ(record.first_block, entry.first_block + before / kBlockSize);
      EXPECT_EQ(record.size, std::min(span_bytes, entry.size - before));
      EXPECT_EQ(sink.sizes[k], record.size);
      EXPECT_TRUE(sink.claimed[k]);
      before += record.size;
    }
  }

  PluginModule plugin_;
  const Bytes contents_ = Contents();
  const archive_builder::EntrySpec big_ =
      archive_builder::EntryOf(contents_, archive_builder::Storage::kSmallest);
  std::vector<std::string> paths_;
};

struct Layout {
  std::uint64_t span_bytes;
  unsigned threads;
  std::uint64_t budget_bytes;
};

TEST_F(EntryReaderTest, SpansComeToTheSinkInOrderBytesExactEachWithItsClaim) {
  const Layout layouts[] = {
      {kBlockSize, 4, 64 * kMiB},
      {3 * kBlockSize, 1, 64 * kMiB},
      {4 * kBlockSize, 6, 2 * kBlockSize},  // fewer bytes than the spans decoded ahead
      {4 * kBlockSize, 0, 64 * kMiB},       // no decoder thread: the spans decode in the taker
      {kWhole, 4, 64 * kMiB},               // the entry whole, as one span
      {kWhole, 4, kBlockSize},              // whole, larger than the budget: alone
  };
  const std::string archive_path = Write(Built(100).bytes);
  host::Archive archive(plugin_, archive_path);
  ASSERT_FALSE(archive.Open().Failed());
  const ArchiveEntryRecord entry = archive.Records()[2];
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(::testing::Message() << layout.span_bytes << " bytes a span, " << layout.threads
                                      << " threads, budget " << layout.budget_bytes);
    host::MemoryBudget budget(layout.budget_bytes);
    host::SpanDecoders decoders(layout.threads);
    const host::EntryReader reader(archive, decoders, budget, layout.span_bytes);
    RecordingSink sink;
    host::StoredRoom room;
    const host::EntryFailure failure = reader.Read(entry, sink, &room);
    EXPECT_EQ(failure.kind, Kind::kNone);
    const std::uint64_t span_bytes = std::min(layout.span_bytes, entry.size);
    const std::size_t count = static_cast<std::size_t>((entry.size + span_bytes - 1) / span_bytes);
    EXPECT_EQ(sink.begun, std::vector<std::size_t>{count});
    ASSERT_EQ(sink.records.size(), count);
    ExpectSpansInOrder(sink, entry, span_bytes);
    EXPECT_TRUE(sink.joined == contents_) << sink.joined.size() << " bytes of " << contents_.size();
    // Every claim was given back with its span: the whole budget is to be had again.
    const std::uint64_t held = budget.AcquireIfItFits(layout.budget_bytes);
    EXPECT_NE(held, 0u);
    budget.Release(held);
  }
}

struct Damage {
  std::uint32_t block;  // a text block, zlib
  std::uint64_t span_bytes;
  unsigned threads;
};

// The failure is a value with its facts: the span that failed at its place in the order, what
// the plug-in answered, and why as the message says it; the spans before it came whole, and
// nothing after it, though later spans decoded ahead.
TEST_F(EntryReaderTest, DamagedBlockFailsItsSpanWithTheFactsAndNothingAfterIt) {
  const Damage damages[] = {
      {10, kWhole, 4},
      {1, kBlockSize, 6},
      {10, 4 * kBlockSize, 6},
      {34, 3 * kBlockSize, 2},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(::testing::Message() << "block " << damage.block << ", " << damage.span_bytes
                                      << " bytes a span");
    host::Archive archive(plugin_, Write(DamagedInBlock(damage.block).bytes));
    ASSERT_FALSE(archive.Open().Failed());
    const ArchiveEntryRecord entry = archive.Records()[2];
    host::MemoryBudget budget(64 * kMiB);
    host::SpanDecoders decoders(damage.threads);
    const host::EntryReader reader(archive, decoders, budget, damage.span_bytes);
    RecordingSink sink;
    const host::EntryFailure failure = reader.Read(entry, sink);

    const std::uint64_t span_bytes = std::min(damage.span_bytes, entry.size);
    const std::size_t failed_span = damage.block * kBlockSize / span_bytes;
    EXPECT_EQ(failure.kind, Kind::kNotDecoded);
    EXPECT_EQ(failure.result, kQdxBadInput);
    EXPECT_EQ(failure.Status(), host::StatusOfResult(kQdxBadInput));
    EXPECT_EQ(failure.span_number, failed_span);
    EXPECT_EQ(failure.span.first_block, entry.first_block + failed_span * span_bytes / kBlockSize);
    EXPECT_EQ(failure.span.size, std::min(span_bytes, entry.size - failed_span * span_bytes));
    EXPECT_EQ(failure.Why(archive, entry),
              "its data is damaged (block " + std::to_string(damage.block) + " does not decode)");
    ASSERT_EQ(sink.records.size(), failed_span);
    ExpectSpansInOrder(sink, entry, span_bytes);
    EXPECT_TRUE(sink.joined == Bytes(contents_.begin(), contents_.begin() + failed_span * span_bytes));
  }
}

// A sink that takes no more stops the reader at once: no span after it is handed over.
TEST_F(EntryReaderTest, SinkThatTakesNoMoreGetsNoFurtherSpan) {
  const std::size_t takes[] = {1, 3, 9};
  const std::string archive_path = Write(Built(100).bytes);
  host::Archive archive(plugin_, archive_path);
  ASSERT_FALSE(archive.Open().Failed());
  const ArchiveEntryRecord entry = archive.Records()[2];
  for (const std::size_t take : takes) {
    SCOPED_TRACE(take);
    host::MemoryBudget budget(64 * kMiB);
    host::SpanDecoders decoders(4);
    const host::EntryReader reader(archive, decoders, budget, 2 * kBlockSize);
    RecordingSink sink(take);
    const host::EntryFailure failure = reader.Read(entry, sink);
    EXPECT_EQ(failure.kind, Kind::kRefused);
    EXPECT_EQ(failure.span_number, take - 1);
    EXPECT_EQ(failure.Status(), host::kExitSuccess);
    ASSERT_EQ(sink.records.size(), take);
    ExpectSpansInOrder(sink, entry, 2 * kBlockSize);
  }
}

// Guards against a span (or an entry that goes whole) whose first try found the plug-in short
// of memory being failed, rather than tried once more alone: a module that refuses every record
// the first time it is handed it still gives the whole entry, in order.
TEST_F(EntryReaderTest, SpanRefusedForMemoryIsTriedAgainAloneAndComesInOrder) {
  PluginModule refusing;
  std::string error;
  ASSERT_TRUE(refusing.Load(testing_support::ModuleBeside(kRefusingOnceModule), &error)) << error;
  const Layout layouts[] = {
      {kWhole, 4, 64 * kMiB},
      {kBlockSize, 6, 64 * kMiB},
      {4 * kBlockSize, 2, 64 * kMiB},
      {3 * kBlockSize, 0, 64 * kMiB},
  };
  std::size_t pad = 100;
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(::testing::Message() << layout.span_bytes << " bytes a span, " << layout.threads
                                      << " threads");
    // Records of their own: the module has not seen these yet.
    host::Archive archive(refusing, Write(Built(pad += 10).bytes));
    ASSERT_FALSE(archive.Open().Failed());
    const ArchiveEntryRecord entry = archive.Records()[2];
    host::MemoryBudget budget(layout.budget_bytes);
    host::SpanDecoders decoders(layout.threads);
    const host::EntryReader reader(archive, decoders, budget, layout.span_bytes);
    RecordingSink sink;
    const host::EntryFailure failure = reader.Read(entry, sink);
    EXPECT_EQ(failure.kind, Kind::kNone) << host::DescribeResult(failure.result);
    ExpectSpansInOrder(sink, entry, std::min(layout.span_bytes, entry.size));
    EXPECT_TRUE(sink.joined == contents_) << sink.joined.size() << " bytes of " << contents_.size();

    // The module refuses a record it has not been handed before, and only that once.
    const ArchiveEntryRecord unseen = archive.Records()[1];
    host::DecodedEntry decoded;
    EXPECT_EQ(archive.Decode(unseen, &decoded), kQdxNoMemory);
    EXPECT_EQ(archive.Decode(unseen, &decoded), kQdxSuccess);
  }
}

}  // namespace
