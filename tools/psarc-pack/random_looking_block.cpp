#include "tools/psarc-pack/random_looking_block.h"

#include <array>
#include <cmath>

namespace archive_builder {
namespace {

// Fewer samples make random bytes look less random than they are: 16,384 of them show about
// 7.99 bits a byte, 1,024 only 7.8. Text shows 4 to 5, machine code about 6. At least this many
// bytes are sampled.
constexpr std::size_t kSamples = 16384;
constexpr double kRandomBitsPerByte = 7.9;

}  // namespace

bool LooksRandom(const std::uint8_t* bytes, std::size_t count) {
  if (count < kSamples) return false;
  // An odd step: an even one would see one byte of every 2- or 4-byte value alone (the noisy
  // low byte of PCM samples, a pixel's one noisy channel) and take well compressible data for
  // random.
  std::size_t step = count / kSamples;
  if (step % 2 == 0) --step;
  std::array<std::uint32_t, 256> counts{};
  std::size_t samples = 0;
  for (std::size_t i = 0; i < count; i += step, ++samples) ++counts[bytes[i]];
  double bits = 0;
  for (const std::uint32_t seen : counts) {
    if (seen == 0) continue;
    bits -= seen * std::log2(static_cast<double>(seen) / static_cast<double>(samples));
  }
  return bits > kRandomBitsPerByte * static_cast<double>(samples);
}

}  // namespace archive_builder
