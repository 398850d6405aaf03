#pragma once

#include <cstdint>

#include "contract/host_interface.h"

// What every archive plug-in shares: the values a host asks about (info record, pattern lists)
// and a table of twelve operations whose defaults recognise nothing, list nothing and hand an
// entry's bytes back unchanged.
class CPluginBase {
 public:
  struct Values {
    std::int32_t value_a;
    std::int32_t value_b;
    const char* name;
    const char* author;
    const char* version;
    std::int32_t pattern_count_1;
    std::int32_t pattern_count_2;
    const PatternEntry* pattern_list_1;  // may be null when the list is empty
    const PatternEntry* pattern_list_2;
  };

  CPluginBase(const CPluginBase&) = delete;
  CPluginBase& operator=(const CPluginBase&) = delete;

  // Slot order of the operation table; the unnamed slots keep their places for hosts that
  // expect them.
  virtual ~CPluginBase();
  virtual std::int32_t GetPluginInfo(PluginInfoRecord* info);
  virtual std::int32_t GetSupportedExt(std::int32_t kind, std::int32_t index, char* description,
                                       std::int32_t* description_length, char* pattern,
                                       std::int32_t* pattern_length);
  virtual std::int32_t IsSupported(const SourceDescriptor* source, std::int32_t* supported);
  virtual std::int32_t Slot4(std::uint32_t, std::uint32_t);
  virtual std::int32_t GetArchiveInfo(const SourceDescriptor* source, QdxMemoryHandle* entries,
                                      std::int32_t* count);
  virtual std::int32_t GetFile(std::int32_t reserved, const std::uint8_t* data,
                               ArchiveEntryRecord* entry, QdxMemoryHandle* contents);
  virtual std::int32_t Slot7(std::uint32_t, std::uint32_t);
  virtual std::int32_t Slot8(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t);
  virtual std::int32_t Slot9(std::uint32_t, std::uint32_t, std::uint32_t);
  virtual std::int32_t Slot10(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                              std::uint32_t);
  virtual std::int32_t Slot11(std::uint32_t);

 protected:
  explicit CPluginBase(const Values& values);

 private:
  void SetUp(const Values& values);

  std::int32_t value_a_ = 0;
  std::int32_t value_b_ = 0;
  char name_[80] = {};
  char author_[20] = {};
  char version_[20] = {};
  std::int32_t pattern_count_1_ = 0;
  std::int32_t pattern_count_2_ = 0;
  const PatternEntry* pattern_list_1_ = nullptr;
  const PatternEntry* pattern_list_2_ = nullptr;
};

// The plain copy: `size` bytes of `data` into a new movable block for the host. The host hands
// over `stored_size` bytes, so a record claiming more is refused (10) rather than read past them.
[[nodiscard]] std::int32_t CopyEntryBytes(const std::uint8_t* data,
                                          const ArchiveEntryRecord& entry,
                                          QdxMemoryHandle* contents);
