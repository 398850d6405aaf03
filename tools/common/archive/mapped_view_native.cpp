#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <mutex>

#include "platform/native_handles.h"
#include "tools/common/archive/mapped_view.h"
#include "tools/common/archive/mapped_view_guard.h"

namespace host {
namespace {

std::uintptr_t g_page_size = 0;
struct sigaction g_previous_bus_action {};

// A page of a view that lies past the file's end since the file was cut short faults with
// SIGBUS. Zeros take its place and the walk reads on; the view reports the fault once the
// plug-in returns. Any other SIGBUS is left to the action it had before.
void OnBusError(int, siginfo_t* info, void*) {
  const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
  const int place = PlaceOfAddress(address);
  if (place >= 0) {
    void* page = reinterpret_cast<void*>(address - address % g_page_size);
    if (mmap(page, g_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      MarkFaulted(place);
      return;
    }
  }
  // The faulting access runs again and meets the earlier action.
  sigaction(SIGBUS, &g_previous_bus_action, nullptr);
}

void InstallBusErrorHandler() {
  g_page_size = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previous_bus_action);
}

}  // namespace

MappedView::MappedView(platform::FileHandle file, std::uint64_t offset, std::size_t length) {
  if (length == 0) return;
  static std::once_flag installed;
  std::call_once(installed, InstallBusErrorHandler);
  const std::uint64_t base_offset = offset - offset % g_page_size;
  base_length_ = static_cast<std::size_t>(offset - base_offset) + length;
  void* base = mmap(nullptr, base_length_, PROT_READ, MAP_PRIVATE,
                    platform::DescriptorFromFileHandle(file), static_cast<off_t>(base_offset));
  if (base == MAP_FAILED) return;
  base_ = base;
  const auto begin = reinterpret_cast<std::uintptr_t>(base_);
  guard_ = GuardRange(begin, begin + base_length_);
  if (guard_ < 0) return;
  // The walk reads each block once, front to back.
  madvise(base_, base_length_, MADV_SEQUENTIAL);
  bytes_ = static_cast<const std::uint8_t*>(base_) + (offset - base_offset);
}

MappedView::~MappedView() {
  // The range goes first: once unmapped, its addresses may belong to anything.
  ReleaseRange(guard_);
  if (base_ != nullptr) munmap(base_, base_length_);
}

bool MappedView::Faulted() const { return RangeFaulted(guard_); }

}  // namespace host
