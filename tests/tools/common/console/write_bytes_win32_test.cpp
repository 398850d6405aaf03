// Bytes written to standard output on Windows: they follow what the C library still holds for
// it, and a write to a pipe whose reader has gone fails with a code that tells so. (Over a
// Linux pipe under Wine the C library's own write would leave no such code; that pipe comes
// only from outside the program, so the standard output script has that case.)

#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/common/console/console.h"

namespace {

// Standard output, for the C library and for the system alike, on the write end of a new pipe
// while it lives; given back as it was after.
class StandardOutputOnPipe {
 public:
  StandardOutputOnPipe() {
    std::fflush(stdout);
    EXPECT_TRUE(CreatePipe(&read_end_, &write_end_, nullptr, 1 << 16));
    HANDLE for_library = nullptr;
    DuplicateHandle(GetCurrentProcess(), write_end_, GetCurrentProcess(), &for_library, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    const int descriptor =
        _open_osfhandle(reinterpret_cast<std::intptr_t>(for_library), _O_WRONLY | _O_BINARY);
    _dup2(descriptor, 1);
    _close(descriptor);
    SetStdHandle(STD_OUTPUT_HANDLE, write_end_);
  }
  StandardOutputOnPipe(const StandardOutputOnPipe&) = delete;
  StandardOutputOnPipe& operator=(const StandardOutputOnPipe&) = delete;
  ~StandardOutputOnPipe() {
    std::fflush(stdout);
    std::clearerr(stdout);
    _dup2(saved_descriptor_, 1);
    _close(saved_descriptor_);
    SetStdHandle(STD_OUTPUT_HANDLE, saved_handle_);
    CloseHandle(write_end_);
    if (read_end_ != nullptr) CloseHandle(read_end_);
  }

  void CloseReader() {
    CloseHandle(read_end_);
    read_end_ = nullptr;
  }

  // The first `count` bytes that came through, once the C library has let go of what it held.
  std::string Read(std::size_t count) {
    std::fflush(stdout);
    std::string bytes(count, '\0');
    std::size_t got = 0;
    while (got < count) {
      DWORD read = 0;
      if (!ReadFile(read_end_, &bytes[got], static_cast<DWORD>(count - got), &read, nullptr) ||
          read == 0) {
        break;
      }
      got += read;
    }
    bytes.resize(got);
    return bytes;
  }

 private:
  const HANDLE saved_handle_ = GetStdHandle(STD_OUTPUT_HANDLE);
  const int saved_descriptor_ = _dup(1);
  HANDLE read_end_ = nullptr;
  HANDLE write_end_ = nullptr;
};

// Text the C library holds in its buffer goes out before the bytes written after it.
TEST(WriteBytesTest, BytesFollowWhatTheCLibraryHolds) {
  StandardOutputOnPipe pipe;
  // Buffered, as standard output is when it is a pipe or a file.
  std::setvbuf(stdout, nullptr, _IOFBF, 4096);
  std::fputs("held ", stdout);
  ASSERT_TRUE(host::WriteBytes(host::Stream::kOut, "bytes", 5));
  EXPECT_EQ(pipe.Read(10), "held bytes");
}

// A reader gone mid-entry: the write fails, and the system's last error says that no reader is
// left, which is how the caller tells it from a failed disk.
TEST(WriteBytesTest, WriteToAPipeWithoutReaderFailsAsFoundNoReader) {
  StandardOutputOnPipe pipe;
  pipe.CloseReader();
  const std::vector<char> span(1 << 20, 'x');
  const bool written = host::WriteBytes(host::Stream::kOut, span.data(), span.size());
  const DWORD error = GetLastError();
  const bool found_no_reader = host::LastWriteFoundNoReader();
  EXPECT_FALSE(written);
  EXPECT_TRUE(found_no_reader) << "last error " << error;
}

}  // namespace
