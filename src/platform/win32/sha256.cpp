// Windows back end of SHA-256: the BCrypt hash provider.
#include "platform/sha256.h"

#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"
// bcrypt.h needs the types that windows.h declares.
// clang-format off
#include <bcrypt.h>
// clang-format on

namespace kst::platform {

namespace {

// Ownership traits for a BCrypt algorithm provider handle: null means empty, and closing releases
// the provider.
struct AlgorithmTraits {
  using Handle = BCRYPT_ALG_HANDLE;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { BCryptCloseAlgorithmProvider(handle, 0); }
};

// Same traits for a hash handle, which BCryptDestroyHash releases.
struct HashTraits {
  using Handle = BCRYPT_HASH_HANDLE;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { BCryptDestroyHash(handle); }
};

// Reads a 32-bit property of the provider; stays 0 when the query fails.
ULONG read_length_property(BCRYPT_ALG_HANDLE algorithm, LPCWSTR property) {
  // Preset to 0 so a failed query yields a length of zero; the query's status is not checked.
  ULONG value = 0;
  ULONG written = 0;
  BCryptGetProperty(algorithm, property, reinterpret_cast<PUCHAR>(&value), sizeof(value), &written, 0);
  return value;
}

// Only a status of exactly zero counts as success here.
bool succeeded(NTSTATUS status) { return status == 0; }

}  // namespace

// Member order matters: the hash is destroyed before its provider is closed.
struct Sha256Hasher::State {
  UniqueHandle<AlgorithmTraits> algorithm;
  // Working memory the provider uses for the hash; declared before hash, so it is destroyed after
  // the hash that points into it.
  std::vector<unsigned char> hash_object;
  // Output buffer sized by the provider's hash length, filled by finish.
  std::vector<unsigned char> digest;
  UniqueHandle<HashTraits> hash;
};

// Handles start empty: call open_provider, then create_hash, then update any number of times, then
// finish.
Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {}

Sha256Hasher::~Sha256Hasher() = default;

bool Sha256Hasher::open_provider() noexcept {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) {
    return false;
  }
  state_->algorithm.reset(algorithm);
  return true;
}

bool Sha256Hasher::create_hash() noexcept {
  if (!state_->algorithm) {
    return false;
  }
  try {
    // A failed length query leaves a zero-size buffer; sha256_of in signature.cpp rejects any
    // digest that is not 32 bytes.
    state_->hash_object.assign(read_length_property(state_->algorithm.get(), BCRYPT_OBJECT_LENGTH), 0);
    state_->digest.assign(read_length_property(state_->algorithm.get(), BCRYPT_HASH_LENGTH), 0);
  } catch (...) {
    return false;
  }
  BCRYPT_HASH_HANDLE hash = nullptr;
  const NTSTATUS status = BCryptCreateHash(state_->algorithm.get(), &hash, state_->hash_object.data(),
                                           static_cast<ULONG>(state_->hash_object.size()), nullptr, 0, 0);
  if (!succeeded(status)) {
    return false;
  }
  state_->hash.reset(hash);
  return true;
}

bool Sha256Hasher::update(const unsigned char* bytes, std::size_t size) noexcept {
  if (!state_->hash) {
    return false;
  }
  // BCryptHashData takes a 32-bit length; feed larger spans in pieces.
  while (size > 0) {
    // Pieces of at most 2^30 bytes fit the 32-bit length; a 3 GiB span goes in as three pieces.
    const ULONG piece = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
    if (!succeeded(BCryptHashData(state_->hash.get(), const_cast<PUCHAR>(bytes), piece, 0))) {
      return false;
    }
    bytes += piece;
    size -= piece;
  }
  return true;
}

bool Sha256Hasher::finish(std::vector<unsigned char>& digest) noexcept {
  if (!state_->hash) {
    return false;
  }
  // The result lands in the internal buffer first, so the caller's vector changes only when
  // hashing succeeded.
  if (!succeeded(BCryptFinishHash(state_->hash.get(), state_->digest.data(),
                                  static_cast<ULONG>(state_->digest.size()), 0))) {
    return false;
  }
  try {
    // The copy may throw; that is reported as failure instead of escaping the noexcept function.
    digest = state_->digest;
  } catch (...) {
    return false;
  }
  return true;
}

}  // namespace kst::platform
