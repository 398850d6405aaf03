#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace testing_support {

// A path in the temporary folder, ending in `suffix`, that no other call in this or another
// test program gives.
std::string FreshTempPath(const std::string& suffix);
// Writes `bytes` to a new file in the temporary folder and returns its path.
std::string WriteTempFile(const std::vector<std::uint8_t>& bytes);
// A new empty folder in the current one, which ctest makes the build tree, and its path: a
// disk's file system, where the temporary folder may be a tmpfs.
std::string MakeFolderHere();
// True where the file system of `folder` gives the number of a removed file to no later one,
// as a tmpfs does: races over reused numbers cannot show there.
bool NeverReusesFileNumbers(const std::string& folder);
// Extends the file at `path` with zeros to `length` bytes.
void ExtendFile(const std::string& path, std::uint64_t length);
// Writes `bytes` into the file at `path` from `offset` on, which may lie past its end.
void WriteFileAt(const std::string& path, std::uint64_t offset,
                 const std::vector<std::uint8_t>& bytes);

// A file of the given bytes in the temporary folder, opened for reading through the platform's
// own file handle, as a host would hand it over. Removed again on destruction.
class TempArchiveFile {
 public:
  explicit TempArchiveFile(const std::vector<std::uint8_t>& bytes);
  // The bytes, then zeros up to `length`: a sparse file where the file system allows, so that
  // claims of gigabytes cost no disk.
  TempArchiveFile(const std::vector<std::uint8_t>& bytes, std::uint64_t length);
  // `head` at the start and `tail` from `tail_offset` on, zeros (sparse) between them.
  TempArchiveFile(const std::vector<std::uint8_t>& head, std::uint64_t tail_offset,
                  const std::vector<std::uint8_t>& tail);
  TempArchiveFile(const TempArchiveFile&) = delete;
  TempArchiveFile& operator=(const TempArchiveFile&) = delete;
  ~TempArchiveFile();

  platform::FileHandle Handle() const { return handle_; }
  const std::string& Path() const { return path_; }

 private:
  void Open();

  std::string path_;
  platform::FileHandle handle_ = nullptr;
};

}  // namespace testing_support
