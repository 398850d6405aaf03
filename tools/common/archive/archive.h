#pragma once

// archive/: the archive as the tools read it: the plug-in module, its listing, the header and
// the stored bytes handed over.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contract/host_interface.h"
#include "tools/common/archive/archive_header.h"
#include "tools/common/archive/entry_spans.h"
#include "tools/common/archive/plugin_module.h"
#include "tools/common/archive/record_list.h"
#include "tools/common/archive/stored_room.h"

namespace host {

// One entry's decoded bytes, read straight from the block the plug-in handed over, which stays
// locked until this goes and is then freed.
class DecodedEntry {
 public:
  DecodedEntry() = default;
  DecodedEntry(const DecodedEntry&) = delete;
  DecodedEntry& operator=(const DecodedEntry&) = delete;
  ~DecodedEntry();

  void Take(QdxMemoryHandle handle, std::uint64_t size);
  const std::uint8_t* Bytes() const { return bytes_; }
  std::uint8_t* Bytes() { return bytes_; }
  std::uint64_t Size() const { return size_; }

 private:
  QdxMemoryHandle handle_ = nullptr;
  std::uint8_t* bytes_ = nullptr;
  std::uint64_t size_ = 0;
};

// What went wrong when an archive was opened: what failed, and the facts that say why. The
// commands tell it and give it its exit status.
struct OpenFailure {
  enum class Kind {
    kNone,          // opened and listed
    kNotAFile,      // a folder, a pipe or a device, which is read as no archive
    kCannotOpen,    // the system would not open the file; `reason` is the system's
    kNotTaken,      // the header is none the plug-in takes
    kRecognition,   // the plug-in answered `result` when asked whether it takes the file
    kListing,       // the plug-in answered `result` when asked for the listing
    kShortListing,  // the plug-in handed over fewer records than it counted
  };

  Kind kind = Kind::kNone;
  std::string reason;
  std::int32_t result = kQdxSuccess;  // the plug-in's answer, for kRecognition and kListing

  bool Failed() const { return kind != Kind::kNone; }
};

// An archive as a host holds it: its file, opened here, and the listing the plug-in made of it.
class Archive {
 public:
  Archive(const PluginModule& plugin, std::string path);
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive();

  // Opens, recognises and lists the archive; what failed, if anything.
  [[nodiscard]] OpenFailure Open();
  RecordList Records() const { return RecordList(records_, count_); }
  const std::string& Path() const { return path_; }
  // The header as read when the archive was opened.
  const ArchiveHeader& Header() const { return header_; }
  // The file's length when it was opened.
  std::uint64_t FileLength() const { return file_length_; }

  // "cut short: the entries need N bytes, the file has M (K entries cannot be read)" when the
  // listed entries' stored bytes run past the end of the file; empty when they all lie within.
  std::string CutShortText() const;
  // Why the entry did not decode, for a message, as well as this host can tell: its stored bytes
  // past the end of the file, its blocks past the end of the block-length table, its data
  // damaged ("(block K does not decode)", K counted from the entry's first block, where its
  // blocks decode one by one), or what the result code says.
  // `part`: the span of the entry's blocks that failed, or the entry itself.
  std::string WhyNotDecoded(const ArchiveEntryRecord& entry, const ArchiveEntryRecord& part,
                            std::int32_t result) const;
  std::string WhyNotDecoded(const ArchiveEntryRecord& entry, std::int32_t result) const {
    return WhyNotDecoded(entry, entry, result);
  }

  // Reads the entry's stored bytes, hands them to the plug-in and returns its result (or one
  // of the host's own); on success `decoded` holds the entry's bytes. `room`, when given, holds
  // the stored bytes of small entries and keeps its size for the next call. Safe to call from
  // several threads at once, each with a room of its own.
  std::int32_t Decode(const ArchiveEntryRecord& record, DecodedEntry* decoded,
                      StoredRoom* room = nullptr) const;

  // Up to `count` of the file's own bytes from `offset`, as they lie, for a tool that copies
  // stored bytes unchanged; the count read. Safe to call from several threads at once.
  std::uint32_t ReadAt(std::uint64_t offset, std::uint8_t* bytes, std::uint32_t count) const;

  // The records to hand to Decode one after another for the entry: spans of whole blocks of at
  // most `span_bytes` each when the entry is larger and the archive's block-length table gives
  // its blocks' lengths; otherwise the record itself.
  EntrySpans Spans(const ArchiveEntryRecord& record, std::uint64_t span_bytes) const;

 private:
  // The first block of `part` that the plug-in refuses when handed it alone, counted from the
  // part's first block; false when none can be told (each decodes, or the archive's block-length
  // table does not give the blocks).
  bool FindFailingBlock(const ArchiveEntryRecord& part, std::uint64_t* block) const;
  // The block-length table, read when an entry first needs it; null when it cannot be read.
  const BlockLengths* Lengths() const;

  const PluginModule& plugin_;
  std::string path_;
  void* file_ = nullptr;
  std::uint64_t file_length_ = 0;
  ArchiveHeader header_;
  DecodedEntry listing_;  // the plug-in's block of records, held for as long as the archive
  const ArchiveEntryRecord* records_ = nullptr;
  std::size_t count_ = 0;
  std::uint64_t needed_length_ = 0;  // where the last stored byte of any entry ends
  std::size_t past_the_end_ = 0;     // entries whose stored bytes end past the file's end
  mutable std::once_flag lengths_read_;
  mutable std::unique_ptr<BlockLengths> lengths_;
};

}  // namespace host
