// POSIX back end of SHA-256: OpenSSL's libcrypto EVP digest interface.
#include "platform/sha256.h"

#include <openssl/evp.h>

#include "platform/unique_handle.h"

namespace kst::platform {

namespace {

// Lets UniqueHandle own an EVP_MD_CTX: null is the empty value, and closing hands the context to
// EVP_MD_CTX_free once.
struct DigestContextTraits {
  using Handle = EVP_MD_CTX*;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle context) noexcept { return context != nullptr; }
  static void close(Handle context) noexcept { EVP_MD_CTX_free(context); }
};

}  // namespace

// Holds the libcrypto state behind the header's pointer: the algorithm comes from open_provider
// and the context from create_hash, so the calls must come in that order.
struct Sha256Hasher::State {
  const EVP_MD* algorithm = nullptr;
  UniqueHandle<DigestContextTraits> context;
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {}

Sha256Hasher::~Sha256Hasher() = default;

bool Sha256Hasher::open_provider() noexcept {
  state_->algorithm = EVP_sha256();
  return state_->algorithm != nullptr;
}

// Fails when open_provider has not set the algorithm; otherwise any earlier context is freed and a
// fresh digest is started.
bool Sha256Hasher::create_hash() noexcept {
  if (state_->algorithm == nullptr) {
    return false;
  }
  state_->context.reset(EVP_MD_CTX_new());
  if (!state_->context) {
    return false;
  }
  return EVP_DigestInit_ex(state_->context.get(), state_->algorithm, nullptr) == 1;
}

bool Sha256Hasher::update(const unsigned char* bytes, std::size_t size) noexcept {
  return state_->context && EVP_DigestUpdate(state_->context.get(), bytes, size) == 1;
}

// The buffer fits libcrypto's largest digest and length reports the real size (32 bytes for
// SHA-256); the try turns a failed allocation in assign into false.
bool Sha256Hasher::finish(std::vector<unsigned char>& digest) noexcept {
  if (!state_->context) {
    return false;
  }
  try {
    unsigned char buffer[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context.get(), buffer, &length) != 1) {
      return false;
    }
    digest.assign(buffer, buffer + length);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
