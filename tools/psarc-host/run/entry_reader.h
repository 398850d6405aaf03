#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tools/common/archive/archive.h"
#include "tools/common/archive/entry_spans.h"
#include "tools/psarc-host/run/memory_budget.h"
#include "tools/psarc-host/run/span_decoders.h"

namespace host {

// Why an entry was not read to its end, with the facts its message tells. The reader only
// finds it; the command that asked says it, or not.
struct EntryFailure {
  enum class Kind {
    kNone,           // every span went to the sink
    kNotHandedOver,  // the entry must go to the plug-in whole and is too large for that
    kNotDecoded,     // the plug-in answered `result` for span `span_number`
    kStopped,        // a stop was asked between two spans
    kRefused,        // the sink took no more, and says why itself if there is anything to say
  };

  Kind kind = Kind::kNone;
  std::int32_t result = kQdxSuccess;  // for kNotDecoded
  std::size_t span_number = 0;        // the span that failed or was not taken, from 0
  ArchiveEntryRecord span{};          // its record: the entry itself when it goes whole

  bool Failed() const { return kind != Kind::kNone; }
  // For kNotHandedOver and kNotDecoded: why, as the message about `entry` says it.
  std::string Why(const Archive& archive, const ArchiveEntryRecord& entry) const;
  // The exit status it gives the command: success for the other kinds, where the command's own
  // status stands.
  int Status() const;
};

// Where the decoded spans of one entry go, in order.
class SpanSink {
 public:
  virtual ~SpanSink() = default;
  // Before any span: how many the entry is cut into (1: it goes to the plug-in whole).
  virtual void Begin(std::size_t count) { static_cast<void>(count); }
  // The next span, decoded, with the share of the budget it holds; `record` is what the
  // plug-in was handed for it. False when the sink takes no more: the reader stops there.
  virtual bool Take(std::unique_ptr<DecodedSpan> span, const ArchiveEntryRecord& record) = 0;
};

// The one way an entry is decoded, whatever becomes of its bytes: cut into spans of at most
// `span_bytes`, each claiming its share of the budget and tried once more alone when the
// plug-in lacked memory for it, the spans of a large entry decoding ahead on the decoders while
// the sink takes them in order. Safe to use from several threads at once.
class EntryReader {
 public:
  EntryReader(const Archive& archive, SpanDecoders& decoders, MemoryBudget& budget,
              std::uint64_t span_bytes)
      : archive_(archive), decoders_(decoders), budget_(budget), span_bytes_(span_bytes) {}
  EntryReader(const EntryReader&) = delete;
  EntryReader& operator=(const EntryReader&) = delete;

  // Hands `entry`'s spans to `sink` in order until one fails or the sink takes no more.
  // `room`: the calling thread's, for the stored bytes of an entry that goes whole.
  [[nodiscard]] EntryFailure Read(const ArchiveEntryRecord& entry, SpanSink& sink,
                                  StoredRoom* room = nullptr) const;

 private:
  EntryFailure ReadWhole(const ArchiveEntryRecord& entry, SpanSink& sink, StoredRoom* room) const;
  EntryFailure ReadInSpans(const EntrySpans& spans, SpanSink& sink) const;

  const Archive& archive_;
  SpanDecoders& decoders_;
  MemoryBudget& budget_;
  const std::uint64_t span_bytes_;
};

}  // namespace host
