/*
 * Computes the MD5 digest of a string's bytes in one pass with nettle; each call has its own
 * context.
 */
#include "tools/archive_builder/md5.h"

#include <nettle/md5.h>

namespace archive_builder {

Digest Md5Of(const std::string& bytes) {
  md5_ctx context;
  md5_init(&context);
  md5_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  Digest digest{};
  md5_digest(&context, digest.size(), digest.data());
  return digest;
}

}  // namespace archive_builder
