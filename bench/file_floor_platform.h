#pragma once

#include <cstdint>
#include <string>

// The floor's platform half: a path in the form the system calls take, made before the clock
// starts, and the bare calls themselves.
namespace bench {

#if defined(_WIN32)
using FloorPath = std::wstring;
#else
using FloorPath = std::string;
#endif

FloorPath MakeFloorPath(const std::string& folder, const std::string& relative);
void MakeFloorFolder(const FloorPath& path);
void WriteFloorFile(const FloorPath& path, const char* bytes, std::uint64_t size);
// `temporary`: a free name on the same volume as `path`.
void WriteFloorFileThenRename(const FloorPath& temporary, const FloorPath& path, const char* bytes,
                              std::uint64_t size);

}  // namespace bench
