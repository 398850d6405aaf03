#include "tools/psarc-pack/archive_output.h"

#include <algorithm>

#include "tools/archive_builder/archive_head.h"

namespace archive_builder {
namespace {

constexpr std::size_t kWriteBuffer = 256 * 1024;  // small blocks go out in writes of this size

}  // namespace

ArchiveOutput::ArchiveOutput(std::string path) : path_(std::move(path)) {
  buffer_.reserve(kWriteBuffer);
}

ArchiveOutput::~ArchiveOutput() {
  if (!created_ || kept_) return;
  std::string ignored;
  if (open_) file_.Close(&ignored);
  RemoveFile(path_);
}

bool ArchiveOutput::Create() {
  created_ = file_.Create(path_, &reason_);
  open_ = created_;
  return created_;
}

bool ArchiveOutput::Write(const std::uint8_t* bytes, std::size_t count) {
  offset_ += count;
  if (buffer_.size() + count > kWriteBuffer && !Flush()) return false;
  if (count >= kWriteBuffer) return file_.Write(bytes, count, &reason_);
  buffer_.insert(buffer_.end(), bytes, bytes + count);
  return true;
}

bool ArchiveOutput::WriteZeros(std::uint64_t count) {
  const std::vector<std::uint8_t> zeros(kBlockSize, 0);
  for (std::uint64_t left = count; left > 0;) {
    const auto piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
    if (!Write(zeros.data(), piece)) return false;
    left -= piece;
  }
  return true;
}

bool ArchiveOutput::Finish(const std::vector<std::uint8_t>& head, const std::string& archive,
                           bool replace, bool* taken) {
  *taken = false;
  if (!Flush() || !file_.WriteAt(0, head.data(), head.size(), &reason_)) return false;
  open_ = false;
  if (!file_.CloseAs(archive, replace, taken, &reason_)) return false;
  kept_ = true;
  return true;
}

bool ArchiveOutput::Flush() {
  if (buffer_.empty()) return true;
  const bool written = file_.Write(buffer_.data(), buffer_.size(), &reason_);
  buffer_.clear();
  return written;
}

}  // namespace archive_builder
