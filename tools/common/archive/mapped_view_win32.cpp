#include <windows.h>

#include <mutex>

#include "tools/common/archive/mapped_view.h"
#include "tools/common/archive/mapped_view_guard.h"

namespace host {
namespace {

// Windows refuses to cut a file short while a view of it exists, but a process outside its
// rules can (under Wine, any Linux process), and a page of the view then fails to read in. The
// view's pages are given up for zeros and the walk reads on; the view reports the fault once the
// plug-in returns. Any other exception is left to the handlers after this one.
LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  // Windows reports a page that cannot be read in; Wine, a read of an address without memory.
  const bool read_failed =
      record->ExceptionCode == EXCEPTION_IN_PAGE_ERROR ||
      (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2 &&
       record->ExceptionInformation[0] == 0);
  if (!read_failed || record->NumberParameters < 2) return EXCEPTION_CONTINUE_SEARCH;
  const int place = PlaceOfAddress(static_cast<std::uintptr_t>(record->ExceptionInformation[1]));
  if (place < 0) return EXCEPTION_CONTINUE_SEARCH;
  void* begin = reinterpret_cast<void*>(RangeBegin(place));
  const SIZE_T length = RangeEnd(place) - RangeBegin(place);
  // A view cannot be replaced page by page; the whole of it goes. Should another thread take
  // the addresses in between, the fault stays what it was.
  if (!UnmapViewOfFile(begin) ||
      VirtualAlloc(begin, length, MEM_RESERVE | MEM_COMMIT, PAGE_READONLY) != begin) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  MarkFaulted(place);
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

MappedView::MappedView(platform::FileHandle file, std::uint64_t offset, std::size_t length) {
  if (length == 0) return;
  static std::once_flag installed;
  std::call_once(installed, [] { AddVectoredExceptionHandler(1, OnException); });
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const std::uint64_t granularity = system.dwAllocationGranularity;
  const std::uint64_t base_offset = offset - offset % granularity;
  base_length_ = static_cast<std::size_t>(offset - base_offset) + length;
  mapping_ = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping_ == nullptr) return;
  base_ = MapViewOfFile(mapping_, FILE_MAP_READ, static_cast<DWORD>(base_offset >> 32),
                        static_cast<DWORD>(base_offset & 0xFFFFFFFFu), base_length_);
  if (base_ == nullptr) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(base_);
  guard_ = GuardRange(begin, begin + base_length_);
  if (guard_ < 0) return;
  bytes_ = static_cast<const std::uint8_t*>(base_) + (offset - base_offset);
}

MappedView::~MappedView() {
  const bool faulted = Faulted();
  // The range goes first: once given back, its addresses may belong to anything.
  ReleaseRange(guard_);
  if (base_ != nullptr) {
    // After a fault the addresses hold zeros of this process's own, not the view.
    if (faulted) {
      VirtualFree(base_, 0, MEM_RELEASE);
    } else {
      UnmapViewOfFile(base_);
    }
  }
  if (mapping_ != nullptr) CloseHandle(mapping_);
}

bool MappedView::Faulted() const { return RangeFaulted(guard_); }

}  // namespace host
