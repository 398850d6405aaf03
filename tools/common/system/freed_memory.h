#pragma once

namespace host {

// Keeps blocks freed by the process for its next requests of their size, instead of handing
// them back to the system at once: an extraction asks for a block of each run's or entry's size
// over and over, and memory fresh from the system costs a page fault per page, zeroed, and a
// pause of every thread of the process when handed back. Where the system's allocator keeps
// them anyway (Windows' heap), nothing.
void KeepFreedMemoryForReuse();

}  // namespace host
