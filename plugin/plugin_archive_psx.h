#pragma once

#include <cstdint>

#include "plugin/block_table_registry.h"
#include "plugin/plugin_base.h"

// The PSARC plug-in: recognises, lists and extracts archives with zlib blocks, and keeps the
// block table of every listing until it is destroyed.
class CPluginArchivePSX : public CPluginBase {
 public:
  CPluginArchivePSX();
  ~CPluginArchivePSX() override;

  std::int32_t IsSupported(const SourceDescriptor* source, std::int32_t* supported) override;
  std::int32_t GetArchiveInfo(const SourceDescriptor* source, QdxMemoryHandle* entries,
                              std::int32_t* count) override;
  std::int32_t GetFile(std::int32_t reserved, const std::uint8_t* data, ArchiveEntryRecord* entry,
                       QdxMemoryHandle* contents) override;

  void ReleaseBlockTables();
  const BlockTableRegistry& Registry() const { return registry_; }

 private:
  BlockTableRegistry registry_;
};
