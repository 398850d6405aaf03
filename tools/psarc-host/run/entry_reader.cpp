#include "tools/psarc-host/run/entry_reader.h"

#include "tools/common/archive/entry_limit.h"
#include "tools/common/archive/read_result.h"
#include "tools/common/console/exit_status.h"
#include "tools/common/run/stop_request.h"

namespace host {

std::string EntryFailure::Why(const Archive& archive, const ArchiveEntryRecord& entry) const {
  if (kind == Kind::kNotHandedOver) return WhyNotHandedOver(entry);
  return archive.WhyNotDecoded(entry, span, result);
}

int EntryFailure::Status() const {
  switch (kind) {
    case Kind::kNotHandedOver:
      return kExitCannotRead;
    case Kind::kNotDecoded:
      return StatusOfResult(result);
    case Kind::kNone:
    case Kind::kStopped:
    case Kind::kRefused:
      break;
  }
  return kExitSuccess;  // the command's own status stands
}

EntryFailure EntryReader::Read(const ArchiveEntryRecord& entry, SpanSink& sink,
                               StoredRoom* room) const {
  const EntrySpans spans = archive_.Spans(entry, span_bytes_);
  if (spans.Count() > 1) return ReadInSpans(spans, sink);
  return ReadWhole(entry, sink, room);
}

// An entry that goes whole fails alone, before any memory is asked for it, when the plug-in
// cannot take it; refused for memory, it is tried once more alone, when no other entry holds
// any. Its claim goes to the sink with its bytes.
EntryFailure EntryReader::ReadWhole(const ArchiveEntryRecord& entry, SpanSink& sink,
                                    StoredRoom* room) const {
  EntryFailure failure;
  failure.span = entry;
  if (!WhyNotHandedOver(entry).empty()) {
    failure.kind = EntryFailure::Kind::kNotHandedOver;
    return failure;
  }
  sink.Begin(1);
  auto decoded = std::make_unique<DecodedSpan>();
  decoded->claim = std::make_unique<BudgetClaim>(budget_, entry.size, BudgetShare::kBesideOthers);
  std::int32_t result = archive_.Decode(entry, &decoded->bytes, room);
  if (StatusOfResult(result) == kExitNoMemory) {
    // The claim goes first: one made alone waits until nothing else is held, itself included.
    decoded->claim.reset();
    decoded->claim = std::make_unique<BudgetClaim>(budget_, entry.size, BudgetShare::kAlone);
    result = archive_.Decode(entry, &decoded->bytes, room);
  }
  if (result != kQdxSuccess) {
    failure.kind = EntryFailure::Kind::kNotDecoded;
    failure.result = result;
    return failure;
  }
  if (!sink.Take(std::move(decoded), entry)) failure.kind = EntryFailure::Kind::kRefused;
  return failure;
}

// The spans decode ahead on every decoder while the sink takes them in order; a stop is heard
// between two spans, and the first span that fails in order is the one told.
EntryFailure EntryReader::ReadInSpans(const EntrySpans& spans, SpanSink& sink) const {
  sink.Begin(spans.Count());
  OrderedSpans ordered(archive_, spans, decoders_, budget_);
  EntryFailure failure;
  while (ordered.NextNumber() < spans.Count()) {
    failure.span_number = ordered.NextNumber();
    failure.span = spans.At(failure.span_number);
    if (StopRequest::Flag()) {
      failure.kind = EntryFailure::Kind::kStopped;
      return failure;
    }
    std::unique_ptr<DecodedSpan> decoded;
    const std::int32_t result = ordered.Next(&decoded);
    if (result != kQdxSuccess) {
      failure.kind = EntryFailure::Kind::kNotDecoded;
      failure.result = result;
      return failure;
    }
    if (!sink.Take(std::move(decoded), failure.span)) {
      failure.kind = EntryFailure::Kind::kRefused;
      return failure;
    }
  }
  return EntryFailure();
}

}  // namespace host
