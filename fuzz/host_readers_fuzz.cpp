// Treats its input as a whole archive file and reads it as psarc-host does, through the readers
// psarc-host uses, over the plug-in: the header, the listing, every entry cut into spans at seven
// sizes, the names as stored, and every listed name mapped to a path, with Windows' rules and
// without, and planned. Stops, naming the broken promise on standard error, when
//   - the header the host reads, its reason for not taking a file, the way the archive fails to
//     open and the plug-in's recognition disagree;
//   - the spans of an entry do not cover its blocks exactly once, in order, with its decoded
//     and stored bytes, or do not decode to the bytes of the entry decoded whole;
//   - the stored-names reader tells an entry outside the listing, holds more of a line than a
//     record, tells a reason for unreadable names beside changes, or does not tell exactly
//     the lines that differ from the listed names;
//   - a listed, mapped or planned name could leave the output folder, or with Windows' rules
//     names a device or holds what Windows refuses; two planned paths meet.

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "contract/host_interface.h"
#include "platform/native_handles.h"
#include "plugin/module_plugin.h"
#include "psarc/format.h"
#include "tools/common/archive/archive.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/archive/stored_names.h"
#include "tools/common/output/name_mapping.h"
#include "tools/common/output/output_plan.h"
#include "tools/psarc-host/commands/commands.h"

namespace {

constexpr std::uint32_t kBlock = psarc::kAcceptedBlockSize;
constexpr std::size_t kLongestName = sizeof(ArchiveEntryRecord{}.name) - 1;

[[noreturn]] void Broken(const char* promise) {
  std::fprintf(stderr, "psarc_host_readers_fuzz: broken promise: %s\n", promise);
  std::abort();
}

void Require(bool kept, const char* promise) {
  if (!kept) Broken(promise);
}

// The plug-in's exports, linked into this program, stand in for a loaded module: its code is
// instrumented as this target's is, and each input's block tables can be given back, which a
// loaded module keeps until it unloads.
const PluginModule& LinkedPlugin() {
  static PluginModule plugin;
  static const bool linked = [] {
    plugin.get_plugin_info = &QDX_GetPluginInfo;
    plugin.get_supported_ext = &QDX_GetSupportedExt;
    plugin.is_supported = &QDX_IsSupported;
    plugin.get_archive_info = &QDX_GetArchiveInfo;
    plugin.get_file = &QDX_GetFile;
    return true;
  }();
  (void)linked;
  return plugin;
}

// One in-memory file reused for every input, opened by path as psarc-host opens an archive.
int ArchiveDescriptor() {
  static const int descriptor = memfd_create("psarc-host-readers-fuzz", 0);
  return descriptor;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The pieces of `name` between '/' and '\', empty ones included.
std::vector<std::string> Pieces(const std::string& name) {
  std::vector<std::string> pieces(1);
  for (char c : name) {
    if (IsSeparator(c)) {
      pieces.emplace_back();
    } else {
      pieces.back() += c;
    }
  }
  return pieces;
}

// True when Windows opens `component` as a device in whatever folder it is: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0-9 or LPT0-9, COM or LPT with a superscript 1-3 (which Windows counts as
// digits), in any case, alone or before an extension, spaces before it ignored. Written here
// again, apart from platform/device_names.h, so that a name left out there shows.
bool NamesDevice(const std::string& component) {
  std::size_t stem = std::min(component.find('.'), component.size());
  while (stem > 0 && component[stem - 1] == ' ') --stem;
  std::string upper = component.substr(0, stem);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (upper == device) return true;
  }
  if (upper.compare(0, 3, "COM") != 0 && upper.compare(0, 3, "LPT") != 0) return false;
  static const char* const kNumbers[] = {"0", "1", "2", "3",        "4",        "5",       "6",
                                         "7", "8", "9", "\xC2\xB9", "\xC2\xB2", "\xC2\xB3"};
  for (const char* number : kNumbers) {
    if (upper.compare(3, std::string::npos, number) == 0) return true;
  }
  return false;
}

// Well-formed UTF-8: no stray continuation byte, no overlong form, no surrogate, nothing past
// U+10FFFF.
bool IsUtf8(const std::string& text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (text.size() - at < length) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[at + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    at += length;
  }
  return true;
}

// One folder or file name of a mapped or planned path.
void CheckComponent(const std::string& component, bool windows_rules) {
  Require(!component.empty() && component != "." && component != "..",
          "a path's component is a name, not empty, \".\" or \"..\"");
  Require(component.find_first_of("/\\") == std::string::npos, "a component holds no separator");
  if (!windows_rules) return;
  Require(IsUtf8(component), "with Windows' rules a component is UTF-8");
  for (char c : component) {
    const auto byte = static_cast<unsigned char>(c);
    Require(byte >= 0x20 && std::strchr("<>:\"|?*", c) == nullptr,
            "with Windows' rules a component holds nothing Windows refuses (nor a drive prefix)");
  }
  Require(component.back() != '.' && component.back() != ' ',
          "with Windows' rules a component ends in no dot or space");
  Require(!NamesDevice(component), "with Windows' rules a component names no device");
}

// MapEntryName: the name's components as they stand without Windows' rules; with them, each
// mapped byte for byte but for characters replaced and a '_' before a device name.
void CheckMapping(const std::string& name, bool windows_rules) {
  const host::MappedName mapped = host::MapEntryName(name, windows_rules);
  const std::vector<std::string> pieces = Pieces(name);
  std::vector<std::string> components;
  bool climbs = false;
  for (const std::string& piece : pieces) {
    if (piece == "..") climbs = true;
    if (!piece.empty() && piece != ".") components.push_back(piece);
  }
  Require(mapped.climbs == climbs, "a name climbs exactly when it has a \"..\" component");
  if (climbs) {
    Require(!mapped.usable && mapped.components.empty(), "a name that climbs maps to nothing");
    return;
  }
  Require(mapped.ends_at_folder == (pieces.back().empty() || pieces.back() == "."),
          "a name ends at a folder exactly when its last piece is empty or \".\"");
  Require(mapped.usable == !components.empty(), "a name is usable when it keeps a component");
  Require(mapped.components.size() == components.size(), "each component maps to one");
  bool changed = false;
  for (std::size_t k = 0; k < components.size(); ++k) {
    const std::string& from = components[k];
    const std::string& to = mapped.components[k];
    CheckComponent(to, windows_rules);
    if (!windows_rules) {
      Require(to == from, "without Windows' rules a component stays as it is");
      continue;
    }
    Require(to.size() == from.size() || (to.size() == from.size() + 1 && to[0] == '_'),
            "a mapped component keeps its length, or gains a leading '_'");
    if (to != from) changed = true;
  }
  Require(mapped.changed == changed, "a mapping is told changed exactly when a component changed");
}

// PlanOutputPaths: each usable name lands on a path of its own under the output folder, where no
// other entry's folder is.
void CheckPlan(const std::vector<std::string>& names, const std::vector<std::size_t>& indices,
               bool windows_rules) {
  const std::vector<host::PlannedPath> plan = host::PlanOutputPaths(names, indices, windows_rules);
  Require(plan.size() == names.size(), "every name is planned");
  std::unordered_set<std::string> files;
  std::unordered_set<std::string> folders;
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const host::PlannedPath& planned = plan[i];
    const bool climbs = host::MapEntryName(names[i], windows_rules).climbs;
    Require(planned.usable == !climbs, "a planned path is usable unless its name climbs");
    if (!planned.usable) {
      Require(planned.relative.empty(), "an unusable entry is planned no path");
      continue;
    }
    const std::string& path = planned.relative;
    Require(!path.empty() && path.find('\\') == std::string::npos,
            "a planned path is '/'-separated and not empty");
    std::size_t start = 0;
    for (;;) {
      const std::size_t slash = path.find('/', start);
      CheckComponent(path.substr(start, slash - start), windows_rules);
      if (slash == std::string::npos) break;
      folders.insert(path.substr(0, slash));
      start = slash + 1;
    }
    Require(files.insert(path).second, "no two entries are planned the same path");
  }
  for (const std::string& file : files) {
    Require(folders.count(file) == 0, "no planned file lies where another entry's folder is");
  }
}

// The plug-in's listed names, safe to join to a folder: no separator or drive prefix first, no
// ".." component, no device, within a record.
void CheckListedName(const ArchiveEntryRecord& record) {
  const std::string name(record.name, strnlen(record.name, sizeof record.name));
  Require(!name.empty() && name.size() <= kLongestName,
          "the plug-in names every entry in a record");
  Require(!IsSeparator(name[0]) && !(name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':'),
          "a listed name begins with no separator or drive prefix");
  for (const std::string& piece : Pieces(name)) {
    Require(piece != "..", "a listed name has no \"..\" component");
    Require(!NamesDevice(piece), "a listed name has no component that names a device");
  }
}

// The block-length table as this target reads it from the input itself, to check the host's
// reading of it: stored bytes before each block, a zero value meaning a full block.
class BlockTable {
 public:
  BlockTable(const std::uint8_t* input, std::size_t size, const host::ArchiveHeader& header) {
    const std::uint64_t start =
        psarc::kHeaderSize + std::uint64_t{header.toc_entry_size} * header.toc_entry_count;
    const std::uint64_t end =
        std::min<std::uint64_t>(psarc::kHeaderSize + std::uint64_t{header.toc_length}, size);
    if (header.block_size != kBlock || start > end) return;
    const std::uint64_t count = (end - start) / 2;
    before_.resize(static_cast<std::size_t>(count) + 1);
    for (std::uint64_t k = 0; k < count; ++k) {
      const std::uint32_t value = psarc::ReadBe16(input + start + 2 * k);
      before_[k + 1] = before_[k] + (value == 0 ? kBlock : value);
    }
  }

  bool Present() const { return !before_.empty(); }
  // True when the table gives all of the entry's blocks and they sum to its stored size.
  bool Gives(const ArchiveEntryRecord& entry) const {
    if (!Present() || entry.size == 0) return false;
    const std::uint64_t count = before_.size() - 1;
    const std::uint64_t blocks = psarc::BlockCount(entry.size, kBlock);
    if (entry.first_block > count || blocks > count - entry.first_block) return false;
    return Stored(entry.first_block, blocks) == entry.stored_size;
  }
  std::uint64_t Stored(std::uint64_t first, std::uint64_t count) const {
    return before_[static_cast<std::size_t>(first + count)] -
           before_[static_cast<std::size_t>(first)];
  }

 private:
  std::vector<std::uint64_t> before_;
};

// What one input may cost the checks: entries decoded to check spans and names against are at
// most kMostCheckedEntry bytes, kMostDecodedBytes in all, and at most kMostCheckedSpans spans are
// made. An entry of a hundred thousand blocks in a few hundred kilobytes, or deep zlib streams,
// would otherwise slow the run to a crawl; such an entry is still checked at the larger span
// sizes.
constexpr std::uint64_t kMostCheckedEntry = 16 << 20;
constexpr std::uint64_t kMostDecodedBytes = 64 << 20;
constexpr std::uint64_t kMostCheckedSpans = 1 << 12;

class CheckBudget {
 public:
  bool TakeDecoded(std::uint64_t bytes) {
    if (bytes > kMostCheckedEntry || bytes > kMostDecodedBytes - decoded_) return false;
    decoded_ += bytes;
    return true;
  }
  bool TakeSpans(std::uint64_t count) {
    if (count > kMostCheckedSpans - spans_) return false;
    spans_ += count;
    return true;
  }

 private:
  std::uint64_t decoded_ = 0;
  std::uint64_t spans_ = 0;
};

// The entry decoded whole, once, for every span size that cuts it.
class WholeEntry {
 public:
  WholeEntry(const host::Archive& archive, const ArchiveEntryRecord& entry, CheckBudget& budget)
      : archive_(archive), entry_(entry), budget_(budget) {}

  // Null when the entry does not decode or is past the budget.
  const host::DecodedEntry* Bytes() {
    if (tried_) return decoded_.get();
    tried_ = true;
    if (!budget_.TakeDecoded(entry_.size)) return nullptr;
    auto decoded = std::make_unique<host::DecodedEntry>();
    const std::int32_t result = archive_.Decode(entry_, decoded.get());
    if (result == kQdxSuccess) {
      Require(decoded->Size() == entry_.size, "an entry decodes to its size");
      decoded_ = std::move(decoded);
    } else if (result == kQdxBadInput) {
      Require(!archive_.WhyNotDecoded(entry_, result).empty(), "a damaged entry is told why");
    }
    return decoded_.get();
  }

 private:
  const host::Archive& archive_;
  const ArchiveEntryRecord& entry_;
  CheckBudget& budget_;
  bool tried_ = false;
  std::unique_ptr<host::DecodedEntry> decoded_;
};

// Archive::Spans, as entry_spans.h promises: cut exactly when the table gives a large entry's
// blocks; then span k holds blocks k * span_blocks on, the last span the rest, each the next
// stored bytes, and together they decode to the entry's bytes.
void CheckSpans(const host::Archive& archive, const BlockTable& table,
                const ArchiveEntryRecord& entry, std::uint64_t span_bytes, WholeEntry& whole,
                CheckBudget& budget) {
  const host::EntrySpans spans = archive.Spans(entry, span_bytes);
  const bool cuts = entry.format_id == kFormatPsarcZlib && entry.size > span_bytes &&
                    span_bytes >= kBlock && table.Gives(entry);
  Require(spans.Cut() == cuts,
          "an entry is cut exactly when the table gives its blocks and it is larger than a span");
  if (!cuts) {
    const ArchiveEntryRecord alone = spans.At(0);
    Require(spans.Count() == 1 && std::memcmp(&alone, &entry, sizeof entry) == 0,
            "an entry that is not cut is its one span");
    return;
  }
  const std::uint64_t span_blocks = std::min<std::uint64_t>(span_bytes / kBlock, UINT32_MAX);
  const std::uint64_t blocks = psarc::BlockCount(entry.size, kBlock);
  Require(spans.Count() == (blocks + span_blocks - 1) / span_blocks,
          "an entry is cut into whole spans");
  if (!budget.TakeSpans(spans.Count())) return;
  const host::DecodedEntry* decoded = whole.Bytes();
  std::uint64_t next_block = entry.first_block;
  std::uint64_t next_offset = entry.data_offset;
  std::uint64_t size = 0;
  std::uint64_t stored = 0;
  for (std::size_t k = 0; k < spans.Count(); ++k) {
    const ArchiveEntryRecord span = spans.At(k);
    const bool last = k + 1 == spans.Count();
    const std::uint64_t span_count = psarc::BlockCount(span.size, kBlock);
    Require(span.first_block == next_block, "spans' blocks follow on from the entry's first block");
    Require(span.data_offset == next_offset,
            "spans' stored bytes follow on from the entry's data offset");
    Require(span.size > 0 && (last ? span_count <= span_blocks : span.size == span_blocks * kBlock),
            "each span but the last holds span_blocks whole blocks");
    Require(span.stored_size == table.Stored(span.first_block, span_count),
            "a span's stored size is its blocks' lengths");
    Require(span.format_id == entry.format_id && span.block_table == entry.block_table &&
                std::memcmp(span.name, entry.name, sizeof entry.name) == 0,
            "a span keeps the entry's format, table and name");
    if (decoded != nullptr) {
      host::DecodedEntry part;
      Require(archive.Decode(span, &part) == kQdxSuccess,
              "each span of an entry that decodes decodes");
      Require(part.Size() == span.size && std::memcmp(part.Bytes(), decoded->Bytes() + size,
                                                      static_cast<std::size_t>(span.size)) == 0,
              "a span decodes to its part of the entry's bytes");
    }
    next_block += span_count;
    next_offset += span.stored_size;
    size += span.size;
    stored += span.stored_size;
  }
  Require(next_block == entry.first_block + blocks,
          "the spans cover the entry's blocks exactly once");
  Require(size == entry.size, "the spans' decoded sizes sum to the entry's size");
  Require(stored == entry.stored_size, "the spans' stored sizes sum to the entry's stored size");
}

// The lines of a names block decoded whole, as they name entries 1 on: a line feed ends a line,
// a zero byte ends the names, and text after the last line feed is a line of its own.
std::vector<std::string> LinesOf(const host::DecodedEntry& names) {
  const char* text = reinterpret_cast<const char*>(names.Bytes());
  const std::size_t length = strnlen(text, static_cast<std::size_t>(names.Size()));
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < length) {
    const char* feed = static_cast<const char*>(std::memchr(text + start, '\n', length - start));
    const std::size_t end = feed != nullptr ? static_cast<std::size_t>(feed - text) : length;
    lines.emplace_back(text + start, end - start);
    start = end + 1;
  }
  return lines;
}

// ListedNameChanges over `selected`; `lines` the names block's lines when it decodes whole and
// the reader can read it a block at a time, to tell exactly which changes there are.
void CheckStoredNames(const host::Archive& archive, const std::vector<std::size_t>& selected,
                      const std::vector<std::string>* lines) {
  const host::RecordList records = archive.Records();
  const host::StoredNameChanges found = host::ListedNameChanges(archive, selected);
  Require(found.unreadable.empty() || found.changes.empty(),
          "names that cannot be read tell no changes");
  std::vector<bool> told(records.size(), false);
  std::size_t position = 0;
  for (const host::ListedNameChange& change : found.changes) {
    Require(change.index >= 1 && change.index < records.size(),
            "a change names an entry of the listing");
    Require(!told[change.index], "an entry's change is told once");
    told[change.index] = true;
    while (position < selected.size() && selected[position] != change.index) ++position;
    Require(position < selected.size(),
            "changes are told of selected entries, in the selection's order");
    Require(change.stored.size() <= kLongestName + 1,
            "of a stored line no more than 256 bytes are held");
    Require(
        change.stored_length >= change.stored.size() &&
            (change.stored_length > kLongestName || change.stored.size() == change.stored_length),
        "a stored line is held whole up to what a record holds");
    Require(change.stored_length > kLongestName || change.stored != records[change.index].name,
            "a change is a line that differs from its listed name");
  }
  if (lines == nullptr) return;
  Require(found.unreadable.empty(), "names that decode a block at a time are readable");
  std::vector<host::ListedNameChange> expected;
  std::vector<bool> taken(records.size(), false);
  for (std::size_t index : selected) {
    if (index == 0 || index >= records.size() || index - 1 >= lines->size() || taken[index])
      continue;
    taken[index] = true;
    const std::string& line = (*lines)[index - 1];
    if (line.size() <= kLongestName && line == records[index].name) continue;
    expected.push_back({index, line.substr(0, kLongestName + 1), line.size()});
  }
  Require(found.changes.size() == expected.size(),
          "every line that differs from its listed name is told");
  for (std::size_t k = 0; k < expected.size(); ++k) {
    const host::ListedNameChange& change = found.changes[k];
    Require(change.index == expected[k].index && change.stored == expected[k].stored &&
                change.stored_length == expected[k].stored_length,
            "a change tells its entry's stored line and its length");
  }
}

// Of the stored lines, the first ones are mapped as they stand, the listed names being mapped
// all; a line is cut well past what any record holds.
constexpr std::size_t kMostMappedLines = 1024;
constexpr std::size_t kMostMappedLineBytes = 4096;

// Span sizes as psarc-host asks for them and around them, largest first, so that the spans
// budget goes to them before the many spans of one block: beyond any entry, psarc-host's spans of
// an extraction, the sampling step of the table's sums, one that is no whole number of blocks, a
// few, one block (as the names and damaged entries are read) and below a block (never cut).
constexpr std::uint64_t kSpanSizes[] = {std::uint64_t{1} << 40,
                                        host::kDefaultSpanBytes,
                                        64 * kBlock,
                                        5 * kBlock + 1000,
                                        3 * kBlock,
                                        kBlock,
                                        kBlock - 1};

void ReadArchive(const std::uint8_t* input, std::size_t size, const std::string& path) {
  const PluginModule& plugin = LinkedPlugin();
  host::Archive archive(plugin, path);
  const host::OpenFailure failure = archive.Open();
  using Kind = host::OpenFailure::Kind;
  Require(failure.kind != Kind::kNotAFile && failure.kind != Kind::kCannotOpen,
          "the archive file opens");
  Require(failure.kind != Kind::kShortListing, "the plug-in hands over the records it counts");
  Require(!failure.Failed() || !failure.reason.empty(), "a failure to open tells why");

  const host::ArchiveHeader& header = archive.Header();
  const host::ArchiveHeader expected = host::ReadArchiveHeader(input, size);
  Require(header.length == std::min<std::size_t>(size, psarc::kHeaderSize) &&
              header.length == expected.length && header.is_psarc == expected.is_psarc &&
              header.toc_length == expected.toc_length &&
              header.toc_entry_size == expected.toc_entry_size &&
              header.toc_entry_count == expected.toc_entry_count &&
              header.block_size == expected.block_size &&
              header.compression == expected.compression &&
              header.archive_flags == expected.archive_flags,
          "the archive's header is its first 32 bytes");
  const std::string why_not = host::WhyNotTaken(header);
  if (header.length == psarc::kHeaderSize) {
    std::uint8_t bytes[psarc::kHeaderSize];
    std::memcpy(bytes, input, sizeof bytes);
    const SourceDescriptor source{platform::FileHandleFromDescriptor(ArchiveDescriptor()), bytes};
    std::int32_t supported = 0;
    Require(plugin.is_supported(&source, 1, &supported) == kQdxSuccess, "recognition answers");
    Require((supported != 0) == why_not.empty(),
            "the host tells why not exactly when the plug-in does not take the header");
  } else {
    Require(!why_not.empty(), "a file shorter than a header is told not to be one");
  }
  Require((failure.kind == Kind::kNotTaken) == !why_not.empty() &&
              (failure.kind != Kind::kNotTaken || failure.reason == why_not),
          "an archive is not taken exactly when the host tells why, and for that reason");
  if (failure.Failed()) {
    Require(archive.Records().empty(), "an archive that does not open lists nothing");
    return;
  }
  Require(why_not.empty(), "an archive that lists has a header the plug-in takes");

  const host::RecordList records = archive.Records();
  std::size_t past_the_end = 0;
  for (const ArchiveEntryRecord& record : records) {
    CheckListedName(record);
    if (record.stored_size > 0 &&
        (record.data_offset > size || record.stored_size > size - record.data_offset)) {
      ++past_the_end;
    }
  }
  Require(archive.CutShortText().empty() == (past_the_end == 0),
          "an archive is told cut short exactly when an entry's stored bytes end past the file");

  const BlockTable table(input, size, header);
  CheckBudget budget;
  for (std::size_t index = 0; index < records.size(); ++index) {
    WholeEntry whole(archive, records[index], budget);
    for (std::uint64_t span_bytes : kSpanSizes) {
      CheckSpans(archive, table, records[index], span_bytes, whole, budget);
    }
  }

  // The names as psarc-host reads them for an extraction of every entry, in the archive's order
  // and in reverse.
  if (records.size() >= 2) {
    const ArchiveEntryRecord& names_entry = records[0];
    std::vector<std::string> lines;
    bool lines_known = false;
    if (names_entry.size <= psarc::kMaxEntrySize &&
        (names_entry.size <= kBlock || archive.Spans(names_entry, kBlock).Cut()) &&
        budget.TakeDecoded(names_entry.size)) {
      host::DecodedEntry decoded;
      if (archive.Decode(names_entry, &decoded) == kQdxSuccess) {
        lines = LinesOf(decoded);
        lines_known = true;
      }
    }
    std::vector<std::size_t> selected;
    for (std::size_t index = 1; index < records.size(); ++index) selected.push_back(index);
    CheckStoredNames(archive, selected, lines_known ? &lines : nullptr);
    std::reverse(selected.begin(), selected.end());
    CheckStoredNames(archive, selected, lines_known ? &lines : nullptr);
    std::reverse(selected.begin(), selected.end());

    std::vector<std::string> listed;
    for (std::size_t index : selected) listed.emplace_back(records[index].name);
    for (bool windows_rules : {false, true}) {
      for (const std::string& name : listed) CheckMapping(name, windows_rules);
      // The stored lines, as hostile as the archive makes them, where the names block can be read.
      for (std::size_t k = 0; lines_known && k < lines.size() && k < kMostMappedLines; ++k) {
        CheckMapping(lines[k].substr(0, kMostMappedLineBytes), windows_rules);
      }
      CheckPlan(listed, selected, windows_rules);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* input, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const int descriptor = ArchiveDescriptor();
  if (ftruncate(descriptor, 0) != 0) return 0;
  if (size > 0 && pwrite(descriptor, input, size, 0) != static_cast<ssize_t>(size)) return 0;
  ReadArchive(input, size, "/proc/self/fd/" + std::to_string(descriptor));
  // Every listing's block table stays with the plug-in until it is told to give them back.
  ModulePlugin().ReleaseBlockTables();
  return 0;
}
