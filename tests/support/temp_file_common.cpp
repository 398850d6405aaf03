/*
 * Makes fresh names and the temporary files and folders that bear them, and builds test archives
 * from the platform's own primitives. Each TempArchiveFile constructor writes the leading bytes,
 * then lengthens or patches the file if asked, and opens it for reading last.
 */
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "tests/support/temp_file.h"

namespace testing_support {

namespace {

// A name no other test program that runs beside this one takes: one token per process.
std::string FreshName() {
  // Drawn once, on the first call, and then kept for the life of the process.
  static const unsigned long long process_token = std::random_device{}() * 65536ull +
                                                  std::random_device{}();
  // Atomic, so that threads asking at once get different numbers: the names end in -0, -1 and so
  // on.
  static std::atomic<unsigned> counter{0};
  return "psarc-test-" + std::to_string(process_token) + "-" + std::to_string(counter++);
}

}  // namespace

std::string FreshTempPath(const std::string& suffix) {
  return (std::filesystem::temp_directory_path() / (FreshName() + suffix)).string();
}

std::string WriteTempFile(const std::vector<std::uint8_t>& bytes) {
  const std::string path = FreshTempPath(".psarc");
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string MakeFolderHere() {
  const std::filesystem::path path = std::filesystem::current_path() / (FreshName() + ".d");
  std::filesystem::create_directories(path);
  return path.u8string();
}

TempArchiveFile::TempArchiveFile(const std::vector<std::uint8_t>& bytes)
    : path_(WriteTempFile(bytes)) {
  Open();
}

TempArchiveFile::TempArchiveFile(const std::vector<std::uint8_t>& bytes, std::uint64_t length)
    : path_(WriteTempFile(bytes)) {
  // This must come before Open, whose handle on Windows shares the file for reading only and would
  // make a later open for writing fail.
  ExtendFile(path_, length);
  Open();
}

TempArchiveFile::TempArchiveFile(const std::vector<std::uint8_t>& head, std::uint64_t tail_offset,
                                 const std::vector<std::uint8_t>& tail)
    : path_(WriteTempFile(head)) {
  // With a head of 100 bytes and a tail offset of 1000, bytes 100 to 999 read as zeros; an offset
  // below 100 would overwrite part of the head.
  WriteFileAt(path_, tail_offset, tail);
  Open();
}

}  // namespace testing_support
