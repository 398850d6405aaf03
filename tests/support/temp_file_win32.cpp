/*
 * Supplies the Windows side of the temporary files through Win32 handles. The writing helpers open
 * the file, change it and close it again before reporting failure, so that an exception leaves no
 * handle open. Their share mode of 0 means they need the file to themselves, which is why they run
 * before Open.
 */
#include <windows.h>

#include <stdexcept>

#include "tests/support/temp_file.h"

namespace testing_support {

// Under Wine the folder is a Linux one all the same; a tmpfs there shows as a disk, and the
// race tests simply find nothing to catch.
bool NeverReusesFileNumbers(const std::string&) { return false; }

void ExtendFile(const std::string& path, std::uint64_t length) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(length);
  // The end of file is set wherever the pointer stands, so the move must succeed first. A length
  // below the present size would cut the file.
  const bool extended = SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file);
  CloseHandle(file);
  if (!extended) throw std::runtime_error("cannot extend " + path);
}

void WriteFileAt(const std::string& path, std::uint64_t offset,
                 const std::vector<std::uint8_t>& bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path);
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  DWORD written = 0;
  // The chain stops at the first failure, so nothing is written at a wrong position if the move
  // fails. A count short of the full size also fails.
  const bool wrote = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                     WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                               nullptr) &&
                     written == bytes.size();
  CloseHandle(file);
  if (!wrote) throw std::runtime_error("cannot write " + path);
}

void TempArchiveFile::Open() {
  // Other opens may read the file while this handle lives, but not write to it or delete it.
  HANDLE file = CreateFileA(path_.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + path_);
  handle_ = file;
}

TempArchiveFile::~TempArchiveFile() {
  // The handle must be closed first: it was opened without delete sharing, so DeleteFileA would
  // fail while it is open.
  CloseHandle(handle_);
  DeleteFileA(path_.c_str());
}

}  // namespace testing_support
