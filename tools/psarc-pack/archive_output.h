#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/psarc-pack/pack_system.h"

namespace archive_builder {

// The archive's temporary with a buffer in front, so that the blocks of small files go out in
// few writes. Removed when it goes without having been given the archive's name.
class ArchiveOutput {
 public:
  explicit ArchiveOutput(std::string path);
  ArchiveOutput(const ArchiveOutput&) = delete;
  ArchiveOutput& operator=(const ArchiveOutput&) = delete;
  ~ArchiveOutput();

  bool Create();
  FileIdentity Identity() const { return file_.Identity(); }
  std::uint64_t Offset() const { return offset_; }
  const std::string& Reason() const { return reason_; }

  bool Write(const std::uint8_t* bytes, std::size_t count);
  bool WriteZeros(std::uint64_t count);
  // Writes the head over the zeros at the start and gives the file `archive`'s name.
  bool Finish(const std::vector<std::uint8_t>& head, const std::string& archive, bool replace,
              bool* taken);

 private:
  bool Flush();

  const std::string path_;
  TemporaryArchive file_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t offset_ = 0;  // bytes written, the buffered ones included
  std::string reason_;        // of the last failure
  bool created_ = false;
  bool open_ = false;
  bool kept_ = false;
};

}  // namespace archive_builder
