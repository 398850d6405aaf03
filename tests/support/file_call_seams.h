#pragma once

#include <cstddef>
#include <functional>

// The C library's file calls that the output folder makes, replaced at link level in the one
// test program that takes file_call_seams_native.cpp, so that a test can refuse them as a
// file system would, or hold a run between two of them. Unless a test arms one, each call goes
// to the kernel unchanged. Armed hooks run once, on the thread that makes the call.
namespace testing_support::file_calls {

// Files made without a name (O_TMPFILE) are refused, as by a file system that makes none.
void RefuseUnnamedFiles(bool refuse);
// renameat2 with RENAME_NOREPLACE fails with EINVAL, as on a file system without it.
void RefuseNoReplaceRenames(bool refuse);
// name_to_handle_at fails with EOPNOTSUPP, as on a file system that gives no handles.
void RefuseFileHandles(bool refuse);
// The next exclusive creation (O_CREAT | O_EXCL) finds a file of someone else's already at its
// name, holding `contents`.
void TakeTheNextExclusiveName(const char* contents);
// `hook` runs before the next call that gives a file a name (linkat, renameat, renameat2).
void BeforeNextNaming(std::function<void()> hook);
// `hook` runs after the next write of exactly `size` bytes.
void AfterNextWriteOf(std::size_t size, std::function<void()> hook);
// The bytes written to regular files since that hook ran.
std::size_t BytesWrittenAfterTheHook();
// The next close of a regular file of `size` bytes closes it and then fails with EIO, as a
// network file system may report a write that did not reach the disk.
void FailTheCloseOfAFileSized(std::size_t size);
// Disarms everything.
void Reset();

}  // namespace testing_support::file_calls
