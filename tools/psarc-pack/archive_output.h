#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/common/temporary/held_temporary.h"
#include "tools/psarc-pack/pack_system.h"

namespace archive_builder {

// The form of the names of the temporaries of the archive named `archive_name`:
// "NAME.partial-PID-RANDOM".
host::TemporaryForm TemporaryFormOf(const std::string& archive_name);

// The archive's temporary, held in the archive's folder, with a buffer in front, so that the
// blocks of small files go out in few writes. Removed when it goes without having been given
// the archive's name.
class ArchiveOutput {
 public:
  // The archive `archive_name` in the folder whose path, as the system opens it, is `folder`
  // with its separator at the end ("" for the current folder).
  ArchiveOutput(std::string folder, std::string archive_name);
  ArchiveOutput(const ArchiveOutput&) = delete;
  ArchiveOutput& operator=(const ArchiveOutput&) = delete;
  ~ArchiveOutput();

  // Removes the temporaries that killed packs of the archive left in its folder, and makes this
  // run's.
  bool Create();
  FileIdentity Identity() const { return identity_; }
  // The temporary's path, once made.
  const std::string& TemporaryPath() const { return temporary_path_; }
  std::uint64_t Offset() const { return offset_; }
  const std::string& Reason() const { return reason_; }

  bool Write(const std::uint8_t* bytes, std::size_t count);
  bool WriteZeros(std::uint64_t count);
  // Writes the head over the zeros at the start and gives the file the archive's name.
  bool Finish(const std::vector<std::uint8_t>& head, bool replace, bool* taken);

 private:
  bool Flush();
  bool Failed(host::SystemCode code);

  const std::string folder_path_;
  const std::string archive_name_;
  std::unique_ptr<host::OutputDirectory> folder_;
  host::TemporaryFile file_;
  std::string temporary_name_;
  std::string temporary_path_;
  FileIdentity identity_;
  std::vector<std::uint8_t> buffer_;
  std::uint64_t offset_ = 0;  // bytes written, the buffered ones included
  std::string reason_;        // of the last failure
  bool created_ = false;
  bool kept_ = false;
};

}  // namespace archive_builder
