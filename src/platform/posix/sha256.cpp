// POSIX back end of SHA-256: OpenSSL's libcrypto EVP digest interface.
#include "platform/sha256.h"

#include <openssl/evp.h>

namespace kst::platform {

struct Sha256Hasher::State {
  const EVP_MD* algorithm = nullptr;
  EVP_MD_CTX* context = nullptr;

  ~State() {
    if (context != nullptr) {
      EVP_MD_CTX_free(context);
    }
  }
};

Sha256Hasher::Sha256Hasher() : state_(std::make_unique<State>()) {}

Sha256Hasher::~Sha256Hasher() = default;

bool Sha256Hasher::open_provider() noexcept {
  state_->algorithm = EVP_sha256();
  return state_->algorithm != nullptr;
}

bool Sha256Hasher::create_hash() noexcept {
  if (state_->algorithm == nullptr) {
    return false;
  }
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr) {
    return false;
  }
  return EVP_DigestInit_ex(state_->context, state_->algorithm, nullptr) == 1;
}

bool Sha256Hasher::update(const unsigned char* bytes, std::size_t size) noexcept {
  return state_->context != nullptr && EVP_DigestUpdate(state_->context, bytes, size) == 1;
}

bool Sha256Hasher::finish(std::vector<unsigned char>& digest) noexcept {
  if (state_->context == nullptr) {
    return false;
  }
  try {
    unsigned char buffer[EVP_MAX_MD_SIZE] = {};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(state_->context, buffer, &length) != 1) {
      return false;
    }
    digest.assign(buffer, buffer + length);
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
