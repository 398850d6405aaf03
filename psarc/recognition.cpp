/*
 * Accepts a header when its magic, compression name, block size and entry size match, reading the
 * two numbers with ReadBe32 and comparing the others bytewise.
 */
#include "psarc/recognition.h"

#include <cstring>

#include "psarc/format.h"

namespace psarc {

bool IsReadablePsarcHeader(const std::uint8_t* header) {
  return std::memcmp(header + kMagicOffset, kMagic, sizeof kMagic) == 0 &&
         std::memcmp(header + kCompressionOffset, kCompressionZlib, sizeof kCompressionZlib) == 0 &&
         ReadBe32(header + kBlockSizeOffset) == kAcceptedBlockSize &&
         ReadBe32(header + kTocEntrySizeOffset) == kAcceptedTocEntrySize;
}

}  // namespace psarc
