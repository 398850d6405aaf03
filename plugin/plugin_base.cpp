/*
 * Holds the values a host asks about and supplies the default operations. The constructor copies
 * the texts into fixed, NUL-terminated fields, which the info call later copies out, while pattern
 * texts are read from the caller's lists and delivered under the host's length rules. The
 * remaining defaults report success without touching their outputs, except file extraction, which
 * copies the entry's bytes into a new movable block.
 */
#include "plugin/plugin_base.h"

#include <cstring>
#include <limits>

#include "platform/platform.h"

namespace {

// Copies at most `width` bytes of `text` up to its terminator and NUL-fills the rest of the
// field. The last byte is kept for the terminator, so a text as wide as its field is cut.
void CopyBounded(char* field, std::size_t width, const char* text) {
  std::memset(field, 0, width);
  if (text == nullptr) return;
  // Stopping at i + 1 < width leaves the last zero from memset in place: a 20-byte field holds at
  // most 19 characters.
  for (std::size_t i = 0; i + 1 < width && text[i] != '\0'; ++i) field[i] = text[i];
}

// Copies a field's text with its terminator, leaving the host's bytes behind it as they are.
void CopyWithTerminator(char* destination, const char* field) {
  // strlen relies on the terminator that CopyBounded guarantees in every field.
  std::memcpy(destination, field, std::strlen(field) + 1);
}

// Hands one text out by the host's length rules: a null buffer asks for the length; otherwise
// the capacity bounds the copy, the terminator included only when it fits.
void DeliverText(const char* text, char* buffer, std::int32_t* length) {
  const auto text_length = static_cast<std::int32_t>(std::strlen(text));
  if (buffer == nullptr) {
    *length = text_length;
    return;
  }
  // A negative capacity counts as 0, since the cast to size_t below would turn it into a huge
  // copy.
  const std::int32_t capacity = *length < 0 ? 0 : *length;
  // For "*.psarc", 7 characters, a capacity of 8 or more copies 8 bytes with the terminator, while
  // a capacity of 7 copies 7 bytes without one. The null-buffer query reports 7, so a host needs
  // one byte more than that for a terminated text.
  const std::int32_t copied = text_length + 1 < capacity ? text_length + 1 : capacity;
  std::memcpy(buffer, text, static_cast<std::size_t>(copied));
  *length = copied;
}

}  // namespace

CPluginBase::CPluginBase(const Values& values) { SetUp(values); }

CPluginBase::~CPluginBase() = default;

void CPluginBase::SetUp(const Values& values) {
  value_a_ = values.value_a;
  value_b_ = values.value_b;
  CopyBounded(name_, sizeof name_, values.name);
  CopyBounded(author_, sizeof author_, values.author);
  CopyBounded(version_, sizeof version_, values.version);
  pattern_count_1_ = values.pattern_count_1;
  pattern_count_2_ = values.pattern_count_2;
  // Only the pointers are kept, so the pattern arrays and their strings must outlive this object.
  pattern_list_1_ = values.pattern_list_1;
  pattern_list_2_ = values.pattern_list_2;
}

std::int32_t CPluginBase::GetPluginInfo(PluginInfoRecord* info) {
  CopyWithTerminator(info->name, name_);
  CopyWithTerminator(info->author, author_);
  CopyWithTerminator(info->version, version_);
  info->value_a = value_a_;
  info->value_b = value_b_;
  info->pattern_count_1 = pattern_count_1_;
  info->pattern_count_2 = pattern_count_2_;
  return kQdxSuccess;
}

std::int32_t CPluginBase::GetSupportedExt(std::int32_t kind, std::int32_t index,
                                          char* description, std::int32_t* description_length,
                                          char* pattern, std::int32_t* pattern_length) {
  const PatternEntry* list = nullptr;
  std::int32_t list_count = 0;
  if (kind == 1) {
    list = pattern_list_1_;
    list_count = pattern_count_1_;
  } else if (kind == 2) {
    list = pattern_list_2_;
    list_count = pattern_count_2_;
  } else {
    return kQdxBadInput;
  }
  // The null test also covers a list given with a positive count but no entries.
  if (index < 0 || index >= list_count || list == nullptr) return kQdxBadInput;
  // Both lengths are checked before either text is delivered, so a refusal leaves the host's
  // buffers untouched.
  if (description_length == nullptr || pattern_length == nullptr) return kQdxBadInput;

  const PatternEntry& entry = list[index];
  DeliverText(entry.description, description, description_length);
  DeliverText(entry.pattern, pattern, pattern_length);
  return kQdxSuccess;
}

// `supported` is left as it came, so the caller has to set it to 0 beforehand.
std::int32_t CPluginBase::IsSupported(const SourceDescriptor*, std::int32_t*) {
  return kQdxSuccess;
}

std::int32_t CPluginBase::GetArchiveInfo(const SourceDescriptor*, QdxMemoryHandle*,
                                         std::int32_t*) {
  return kQdxSuccess;
}

std::int32_t CPluginBase::GetFile(std::int32_t, const std::uint8_t* data,
                                  ArchiveEntryRecord* entry, QdxMemoryHandle* contents) {
  return CopyEntryBytes(data, *entry, contents);
}

std::int32_t CPluginBase::Slot4(std::uint32_t, std::uint32_t) { return kQdxSuccess; }
std::int32_t CPluginBase::Slot7(std::uint32_t, std::uint32_t) { return kQdxSuccess; }
std::int32_t CPluginBase::Slot8(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {
  return kQdxSuccess;
}
std::int32_t CPluginBase::Slot9(std::uint32_t, std::uint32_t, std::uint32_t) {
  return kQdxSuccess;
}
std::int32_t CPluginBase::Slot10(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                                 std::uint32_t) {
  return kQdxSuccess;
}
std::int32_t CPluginBase::Slot11(std::uint32_t) { return kQdxSuccess; }

std::int32_t CopyEntryBytes(const std::uint8_t* data, const ArchiveEntryRecord& entry,
                            QdxMemoryHandle* contents) {
  // With size 100 and stored_size 60, copying would run 40 bytes past the data.
  if (entry.size > entry.stored_size) return kQdxBadInput;
  // The allocator takes a 32-bit count; without this test the cast below would cut a larger size
  // and yield a short block.
  if (entry.size > std::numeric_limits<std::uint32_t>::max()) return kQdxBadInput;
  const auto byte_count = static_cast<std::uint32_t>(entry.size);
  platform::MemoryHandle block = platform::AllocateMovable(byte_count);
  if (block == nullptr) return kQdxNoMemory;
  void* address = platform::LockMovable(block);
  // For an empty entry neither pointer is used, so `data` may then be null.
  if (byte_count > 0) std::memcpy(address, data, byte_count);
  // The lock is undone before the handle goes out, so the host receives a block with no lock left
  // on it. From here the host owns the block and frees it.
  platform::UnlockMovable(block);
  *contents = block;
  return kQdxSuccess;
}
