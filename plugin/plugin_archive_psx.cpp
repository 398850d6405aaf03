#include "plugin/plugin_archive_psx.h"

#include "psarc/extraction.h"
#include "psarc/listing.h"
#include "psarc/recognition.h"

namespace {

constexpr PatternEntry kArchivePatterns[] = {{"PSX Archive", "*.psarc"}};

constexpr CPluginBase::Values kPsxValues = {
    2, 1, "RIV azovi Vozedez", "Tavro", "0.1", 1, 0, kArchivePatterns, nullptr,
};

}  // namespace

CPluginArchivePSX::CPluginArchivePSX() : CPluginBase(kPsxValues) {}

CPluginArchivePSX::~CPluginArchivePSX() { ReleaseBlockTables(); }

void CPluginArchivePSX::ReleaseBlockTables() { registry_.ReleaseBlockTables(); }

std::int32_t CPluginArchivePSX::IsSupported(const SourceDescriptor* source,
                                            std::int32_t* supported) {
  *supported = 0;
  if (psarc::IsReadablePsarcHeader(source->header)) *supported = kFormatPsarcZlib;
  return kQdxSuccess;
}

std::int32_t CPluginArchivePSX::GetArchiveInfo(const SourceDescriptor* source,
                                               QdxMemoryHandle* entries, std::int32_t* count) {
  return psarc::ListArchive(*this, registry_, source, entries, count);
}

std::int32_t CPluginArchivePSX::GetFile(std::int32_t reserved, const std::uint8_t* data,
                                        ArchiveEntryRecord* entry, QdxMemoryHandle* contents) {
  if (entry->format_id != static_cast<std::uint32_t>(kFormatPsarcZlib)) {
    return CPluginBase::GetFile(reserved, data, entry, contents);
  }
  return psarc::ExtractEntry(registry_, data, entry, contents);
}
