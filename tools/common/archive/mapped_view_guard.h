#pragma once

#include <cstdint>

// The address ranges of the views alive at once, so that a fault on a page the file lost can
// be told from any other fault. Filled and cleared by the views' threads; read, without locks,
// by the handler of the fault on the thread that faulted.
namespace host {

// A range's place, or -1 when every place is taken (the view is then not made).
int GuardRange(std::uintptr_t begin, std::uintptr_t end);
void ReleaseRange(int place);
// The place whose range holds `address`, or -1; safe to call from a fault handler.
int PlaceOfAddress(std::uintptr_t address);
// The range at `place`, as GuardRange was given it.
std::uintptr_t RangeBegin(int place);
std::uintptr_t RangeEnd(int place);
void MarkFaulted(int place);
bool RangeFaulted(int place);

}  // namespace host
