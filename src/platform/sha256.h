#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kst::platform {

// SHA-256 through the system's hash provider (BCrypt on Windows, libcrypto
// elsewhere). Each step reports its own failure so that callers can say which
// one went wrong. Steps must run in order: open_provider, create_hash, any
// number of update calls, finish. The destructor releases whatever was opened.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  [[nodiscard]] bool open_provider() noexcept;
  [[nodiscard]] bool create_hash() noexcept;
  [[nodiscard]] bool update(const unsigned char* bytes, std::size_t size) noexcept;
  // On success digest holds the provider's digest (32 bytes for SHA-256).
  [[nodiscard]] bool finish(std::vector<unsigned char>& digest) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kst::platform
