/*
 * Writes an archive under a temporary name and gives it the real one only at the end. Create comes
 * first, then the writes in file order through one buffer, then Finish, which puts the head over
 * the start and renames. Each step returns false on failure and leaves the system's text in
 * reason_; a file made but not renamed is discarded by the destructor.
 */
#include "tools/psarc-pack/archive_output.h"

#include <algorithm>

#include "tools/archive_builder/archive_head.h"
#include "tools/common/system/system_error.h"

namespace archive_builder {
namespace {

constexpr std::size_t kWriteBuffer = 256 * 1024;  // small blocks go out in writes of this size
// A name another run took between this run's choice and its making: the next choice, a few
// times, as a name of a random part is taken only by such a rare meeting.
constexpr int kMostNameChoices = 4;

}  // namespace

host::TemporaryForm TemporaryFormOf(const std::string& archive_name) {
  return host::TemporaryForm(archive_name + ".partial-", false);
}

ArchiveOutput::ArchiveOutput(std::string folder, std::string archive_name)
    : folder_path_(std::move(folder)), archive_name_(std::move(archive_name)) {
  buffer_.reserve(kWriteBuffer);
}

ArchiveOutput::~ArchiveOutput() {
  if (created_ && !kept_) file_.Discard(*folder_, temporary_name_);
}

bool ArchiveOutput::Failed(host::SystemCode code) {
  reason_ = host::SystemReason(code);
  return false;
}

bool ArchiveOutput::Create() {
  host::SystemCode error = 0;
  folder_ = host::OutputDirectory::OpenExisting(folder_path_.empty() ? "." : folder_path_, &error);
  if (folder_ == nullptr) return Failed(error);
  const host::TemporaryForm form = TemporaryFormOf(archive_name_);
  folder_->RemoveLeftovers(form);
  for (int choice = 0; choice < kMostNameChoices; ++choice) {
    temporary_name_ = host::TemporaryNames(form).RunName();
    created_ = file_.Create(*folder_, temporary_name_, host::Naming::kNamed, &error);
    // Only a name already taken is worth another choice; a different error would come back with
    // the next name too.
    if (created_ || !host::IsAlreadyThere(error)) break;
  }
  if (!created_) return Failed(error);
  temporary_path_ = folder_path_ + temporary_name_;
  identity_ = file_.Identity();
  return true;
}

bool ArchiveOutput::Write(const std::uint8_t* bytes, std::size_t count) {
  offset_ += count;
  // What is buffered goes out first, so the file keeps the order of the calls: with 200 KiB held,
  // 100 KiB more would pass 256 KiB and empties the buffer.
  if (buffer_.size() + count > kWriteBuffer && !Flush()) return false;
  // The buffer is empty by now, as a count this large forces a flush of anything held, so writing
  // directly cannot overtake earlier bytes.
  if (count >= kWriteBuffer) {
    host::SystemCode error = 0;
    return file_.Write(bytes, count, &error) || Failed(error);
  }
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

bool ArchiveOutput::Finish(const std::vector<std::uint8_t>& head, bool replace, bool* taken) {
  *taken = false;
  host::SystemCode error = 0;
  // The buffer may still hold the opening bytes of a small archive, which must be in the file
  // before the head goes over them.
  if (!Flush()) return false;
  if (!file_.WriteAt(0, head.data(), head.size(), &error)) return Failed(error);
  if (!file_.CloseAndName(*folder_, temporary_name_, *folder_, archive_name_,
                          replace ? host::IfTaken::kReplace : host::IfTaken::kRefuse, &error)) {
    *taken = !replace && host::IsAlreadyThere(error);
    return Failed(error);
  }
  // From here the destructor must leave the file alone, since it now bears the archive's name.
  kept_ = true;
  return true;
}

bool ArchiveOutput::Flush() {
  if (buffer_.empty()) return true;
  host::SystemCode error = 0;
  const bool written = file_.Write(buffer_.data(), buffer_.size(), &error);
  buffer_.clear();
  return written || Failed(error);
}

}  // namespace archive_builder
