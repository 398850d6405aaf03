#pragma once

// What a host sees of the plug-in: the five exported functions, the records that pass through
// them and the result codes. Host records are laid out in the machine words of the 32-bit
// Windows target; the offsets below are the contract.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
#define QDX_CALL __stdcall
#define QDX_EXPORT
#else
#define QDX_CALL
#define QDX_EXPORT __attribute__((visibility("default")))
#endif

// Every exported function: C linkage, stdcall on Windows, exported under its undecorated name.
#define QDX_API extern "C" QDX_EXPORT std::int32_t QDX_CALL

using QdxMemoryHandle = void*;  // HGLOBAL: a movable block the host frees with GlobalFree
using QdxFileHandle = void*;    // HANDLE opened by the host

enum QdxResult : std::int32_t {
  kQdxSuccess = 0,
  kQdxNoMemory = 1,  // memory cannot be obtained; nothing handed over
  kQdxBadInput = 10, // a bad argument, or an archive or entry that cannot be read
};

// Format number reported by recognition and carried in every entry's `format_id`.
constexpr std::int32_t kFormatPsarcZlib = 1;

struct SourceDescriptor {
  QdxFileHandle file;          // the host's open handle; positioned and read, never closed
  const std::uint8_t* header;  // copy of the file's first bytes, at least 32
};

struct PluginInfoRecord {
  std::int32_t value_a;
  std::int32_t value_b;
  char name[80];
  char author[20];
  char version[20];
  std::int32_t pattern_count_1;
  std::int32_t pattern_count_2;
};

struct PatternEntry {
  const char* description;
  const char* pattern;
};

struct ArchiveEntryRecord {
  char name[256];             // NUL-terminated, at most 255 bytes
  std::uint64_t data_offset;  // absolute file offset of the first stored byte
  std::uint64_t stored_size;  // stored bytes of all the entry's blocks
  std::uint64_t size;         // decoded bytes
  std::uint32_t reserved_280;
  std::uint32_t format_id;
  std::uint64_t reserved_288;
  char method[8];             // "PSARC"
  std::uint32_t first_block;  // index in the archive's block table
  std::uint32_t block_table;  // opaque reference to the listing's block table; 0 means none
  std::uint8_t reserved_312[256];
};

static_assert(sizeof(PluginInfoRecord) == 136, "PluginInfoRecord layout");
static_assert(offsetof(PluginInfoRecord, name) == 8, "PluginInfoRecord layout");
static_assert(offsetof(PluginInfoRecord, author) == 88, "PluginInfoRecord layout");
static_assert(offsetof(PluginInfoRecord, version) == 108, "PluginInfoRecord layout");
static_assert(offsetof(PluginInfoRecord, pattern_count_1) == 128, "PluginInfoRecord layout");
static_assert(offsetof(PluginInfoRecord, pattern_count_2) == 132, "PluginInfoRecord layout");

static_assert(sizeof(ArchiveEntryRecord) == 568, "ArchiveEntryRecord layout");
static_assert(offsetof(ArchiveEntryRecord, data_offset) == 256, "ArchiveEntryRecord layout");
static_assert(offsetof(ArchiveEntryRecord, stored_size) == 264, "ArchiveEntryRecord layout");
static_assert(offsetof(ArchiveEntryRecord, size) == 272, "ArchiveEntryRecord layout");
static_assert(offsetof(ArchiveEntryRecord, format_id) == 284, "ArchiveEntryRecord layout");
static_assert(offsetof(ArchiveEntryRecord, method) == 296, "ArchiveEntryRecord layout");
static_assert(offsetof(ArchiveEntryRecord, first_block) == 304, "ArchiveEntryRecord layout");
static_assert(offsetof(ArchiveEntryRecord, block_table) == 308, "ArchiveEntryRecord layout");
static_assert(offsetof(ArchiveEntryRecord, reserved_312) == 312, "ArchiveEntryRecord layout");

#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(SourceDescriptor) == 8, "SourceDescriptor layout");
static_assert(offsetof(SourceDescriptor, header) == 4, "SourceDescriptor layout");
static_assert(sizeof(PatternEntry) == 8, "PatternEntry layout");
#endif

QDX_API QDX_GetPluginInfo(PluginInfoRecord* info);
QDX_API QDX_GetSupportedExt(std::int32_t kind, std::int32_t index, char* description,
                            std::int32_t* description_length, char* pattern,
                            std::int32_t* pattern_length);
QDX_API QDX_IsSupported(const SourceDescriptor* source, std::int32_t kind,
                        std::int32_t* supported);
QDX_API QDX_GetArchiveInfo(const SourceDescriptor* source, QdxMemoryHandle* entries,
                           std::int32_t* count);
QDX_API QDX_GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                    QdxMemoryHandle* contents);
