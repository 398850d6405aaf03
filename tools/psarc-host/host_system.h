#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"

// What the reference host needs of the operating system beyond the plug-in's own platform
// layer: the archive opened and mapped the way a host does, output files and folders, and a
// few console details.
namespace host {

// Opens `path` for reading; null when it cannot be opened.
platform::FileHandle OpenArchiveFile(const std::string& path);
void CloseArchiveFile(platform::FileHandle file);

// A read-only view of `length` bytes of the file from `offset`, so that stored bytes reach the
// plug-in without a copy. Empty (null bytes) when the view cannot be made.
class MappedView {
 public:
  MappedView(platform::FileHandle file, std::uint64_t offset, std::size_t length);
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;
  ~MappedView();

  const std::uint8_t* Bytes() const { return bytes_; }

 private:
  void* base_ = nullptr;       // start of the mapping, aligned down from `offset`
  std::size_t base_length_ = 0;
  void* mapping_ = nullptr;    // the file-mapping object, where the platform has one
  const std::uint8_t* bytes_ = nullptr;
};

// A file of the output folder, created (or replaced) for writing. `path` is in the platform's
// own form (see NativePath).
class OutputFile {
 public:
  explicit OutputFile(const std::string& path);
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  ~OutputFile();

  bool IsOpen() const;
  bool Write(const void* bytes, std::size_t length);
  // Closes the file; false when anything written did not reach it.
  bool Close();

 private:
  std::intptr_t file_;
  bool failed_ = false;
};

// `relative`, a path with '/' separators and UTF-8 components, joined to `folder` in the form
// the platform opens: on Windows an absolute "\\?\" path, so that long paths work.
std::string NativePath(const std::string& folder, const std::string& relative);
// Creates the folder and its parents; true when it exists afterwards as a folder.
bool CreateFolders(const std::string& native_path);
enum class PathKind { kNone, kFile, kFolder, kOther };
PathKind KindOfPath(const std::string& native_path);

// True when names that differ only in letter case name the same file (Windows).
bool FileNamesIgnoreCase();
// True when the file names follow Windows' rules (refused characters, device names).
bool FileNamesFollowWindowsRules();

unsigned ProcessorCount();
// Entry bytes go to stdout unchanged, with no line-end translation.
void UseBinaryStdout();

}  // namespace host
