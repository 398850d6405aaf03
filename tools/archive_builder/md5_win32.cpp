/*
 * Computes the MD5 digest of a string's bytes through Windows CNG. Md5Of opens the algorithm
 * provider on first use and keeps it, then creates, feeds and finishes a fresh hash object per
 * call, in that order. Two wrappers own the handles and release them when destroyed; a failing
 * step throws std::runtime_error.
 */
#include "tools/archive_builder/md5.h"

#include <windows.h>

#include <bcrypt.h>

#include <stdexcept>

namespace archive_builder {
namespace {

// NTSTATUS is signed: success and informational codes are zero or above, warnings and errors
// negative.
bool Succeeded(NTSTATUS status) { return status >= 0; }

class AlgorithmHandle {
 public:
  AlgorithmHandle() {
    if (!Succeeded(BCryptOpenAlgorithmProvider(&handle_, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
      throw std::runtime_error("MD5 is not available");
    }
  }
  // A copy would close the same handle a second time.
  AlgorithmHandle(const AlgorithmHandle&) = delete;
  AlgorithmHandle& operator=(const AlgorithmHandle&) = delete;
  ~AlgorithmHandle() { BCryptCloseAlgorithmProvider(handle_, 0); }

  BCRYPT_ALG_HANDLE Get() const { return handle_; }

 private:
  BCRYPT_ALG_HANDLE handle_ = nullptr;
};

class HashHandle {
 public:
  explicit HashHandle(const AlgorithmHandle& algorithm) {
    if (!Succeeded(BCryptCreateHash(algorithm.Get(), &handle_, nullptr, 0, nullptr, 0, 0))) {
      throw std::runtime_error("cannot start an MD5 digest");
    }
  }
  HashHandle(const HashHandle&) = delete;
  HashHandle& operator=(const HashHandle&) = delete;
  ~HashHandle() { BCryptDestroyHash(handle_); }

  BCRYPT_HASH_HANDLE Get() const { return handle_; }

 private:
  BCRYPT_HASH_HANDLE handle_ = nullptr;
};

}  // namespace

Digest Md5Of(const std::string& bytes) {
  // One provider serves every digest; opening it is the costly part.
  static const AlgorithmHandle algorithm;
  // Finishing uses up a hash object created without the reusable flag, so it cannot be shared
  // between calls.
  const HashHandle hash(algorithm);
  // Names are far below 4 GiB; BCryptHashData takes a 32-bit count.
  auto* input = reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data()));
  Digest digest{};
  if (!Succeeded(BCryptHashData(hash.Get(), input, static_cast<ULONG>(bytes.size()), 0)) ||
      !Succeeded(BCryptFinishHash(hash.Get(), digest.data(), static_cast<ULONG>(digest.size()), 0))) {
    throw std::runtime_error("cannot compute an MD5 digest");
  }
  return digest;
}

}  // namespace archive_builder
