#pragma once

#include <array>
#include <cstdint>
#include <string>

// The MD5 digest a PSARC table of contents keeps for each entry's name. The system's own
// library computes it: nettle natively, CNG on Windows.
namespace archive_builder {

using Digest = std::array<std::uint8_t, 16>;

Digest Md5Of(const std::string& bytes);

}  // namespace archive_builder
