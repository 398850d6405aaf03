/*
 * Joins the generic plug-in base to the PSARC code. Recognition writes a format id, listing runs
 * through a small adapter that stores each block table in the object's registry, and extraction
 * uses the reference in the entry record to find that table again. Listing must therefore come
 * before extraction, on the same object.
 */
#include "plugin/plugin_archive_psx.h"

#include "psarc/extraction.h"
#include "psarc/listing.h"
#include "psarc/recognition.h"

namespace {

constexpr PatternEntry kArchivePatterns[] = {{"PSX Archive", "*.psarc"}};

constexpr CPluginBase::Values kPsxValues = {
    2, 1, "RIV azovi Vozedez", "Tavro", "0.1", 1, 0, kArchivePatterns, nullptr,
};

// The listing's view of the plug-in object: recognition through the operation table, tables
// kept in the object's registry.
class ListingThroughPlugin final : public psarc::ListingHost {
 public:
  ListingThroughPlugin(CPluginBase& plugin, BlockTableRegistry& registry)
      : plugin_(plugin), registry_(registry) {}

  std::int32_t IsSupported(const SourceDescriptor* source, std::int32_t* supported) override {
    // The virtual call through the base reference reaches CPluginArchivePSX::IsSupported, so
    // listing and host apply the same header test.
    return plugin_.IsSupported(source, supported);
  }
  std::uint32_t KeepBlockTable(std::unique_ptr<BlockTable> table) override {
    return registry_.Append(std::move(table));
  }

 private:
  CPluginBase& plugin_;
  BlockTableRegistry& registry_;
};

static_assert(BlockTableRegistry::kNoTable == psarc::ListingHost::kNoTable,
              "a table the registry cannot keep reads as one the listing could not keep");

}  // namespace

CPluginArchivePSX::CPluginArchivePSX() : CPluginBase(kPsxValues) {}

// The registry's own destructor releases again afterwards and finds only empty slots.
CPluginArchivePSX::~CPluginArchivePSX() { ReleaseBlockTables(); }

void CPluginArchivePSX::ReleaseBlockTables() { registry_.ReleaseBlockTables(); }

std::int32_t CPluginArchivePSX::IsSupported(const SourceDescriptor* source,
                                            std::int32_t* supported) {
  *supported = 0;
  // An unrecognised header is not an error: the result is still success, with 0 left in
  // `supported`.
  if (psarc::IsReadablePsarcHeader(source->header)) *supported = kFormatPsarcZlib;
  return kQdxSuccess;
}

std::int32_t CPluginArchivePSX::GetArchiveInfo(const SourceDescriptor* source,
                                               QdxMemoryHandle* entries, std::int32_t* count) {
  // The adapter lives only for this call; the tables it passes on stay in registry_.
  ListingThroughPlugin host(*this, registry_);
  return psarc::ListArchive(host, source, entries, count);
}

std::int32_t CPluginArchivePSX::GetFile(std::int32_t reserved, const std::uint8_t* data,
                                        ArchiveEntryRecord* entry, QdxMemoryHandle* contents) {
  // Records with another format id get the base's plain copy and need no block table.
  if (entry->format_id != static_cast<std::uint32_t>(kFormatPsarcZlib)) {
    return CPluginBase::GetFile(reserved, data, entry, contents);
  }
  // Resolve yields null for an unknown or released reference, and that null is passed on.
  return psarc::ExtractEntry(registry_.Resolve(entry->block_table), data, entry, contents);
}
