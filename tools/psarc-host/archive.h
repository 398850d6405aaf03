#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contract/host_interface.h"
#include "tools/psarc-host/archive_header.h"
#include "tools/psarc-host/plugin_module.h"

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
  std::uint64_t Size() const { return size_; }

 private:
  QdxMemoryHandle handle_ = nullptr;
  const std::uint8_t* bytes_ = nullptr;
  std::uint64_t size_ = 0;
};

// An archive as a host holds it: its file, opened here, and the listing the plug-in made of it.
class Archive {
 public:
  Archive(const PluginModule& plugin, std::string path);
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  ~Archive();

  // Opens, recognises and lists the archive; reports any failure and returns the exit status.
  int Open();
  const std::vector<ArchiveEntryRecord>& Records() const { return records_; }
  const std::string& Path() const { return path_; }
  // The header as read when the archive was opened.
  const ArchiveHeader& Header() const { return header_; }

  // Hands the plug-in the entry's stored bytes, mapped from the file, and returns its result;
  // on success `decoded` holds the entry's bytes. Safe to call from several threads at once.
  std::int32_t Decode(const ArchiveEntryRecord& record, DecodedEntry* decoded) const;

 private:
  const PluginModule& plugin_;
  std::string path_;
  void* file_ = nullptr;
  std::uint64_t file_length_ = 0;
  ArchiveHeader header_;
  std::vector<ArchiveEntryRecord> records_;
};

// "psarc-host: ARCHIVE: what" on standard error.
void PrintFailure(const std::string& archive, const std::string& what);
// "entry #N "name"", as messages name an entry.
std::string EntryLabel(std::size_t index, const ArchiveEntryRecord& record);

}  // namespace host
