#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>

#include "install/archive_checksum.h"

namespace kst {

// The digest of a download continued from a part kept on disk. The kept part
// is hashed on a thread of its own while the rest arrives, and the bytes that
// land meanwhile are read back once when it is done, so that a resumed
// download costs about the slower of hashing the part and fetching the rest
// rather than both one after the other. SHA-256 takes bytes only in order:
// nothing after the kept part is hashed before the kept part is.
class KeptPartDigest {
 public:
  enum class Failure {
    none,
    kept_part,  // the kept part could not be read: it is worth nothing
    here,       // bytes written in this run could not be read back or hashed
  };

  // Starts hashing the first kept bytes of the file at path into digest,
  // which belongs to this object until finish returns. The file must already
  // be open for writing elsewhere, so that nobody else changes it meanwhile.
  KeptPartDigest(ArchiveDigest& digest, std::wstring path, std::uint64_t kept);
  ~KeptPartDigest();
  KeptPartDigest(const KeptPartDigest&) = delete;
  KeptPartDigest& operator=(const KeptPartDigest&) = delete;

  // Takes the size bytes just written at offset (each piece right after the
  // last): hashed at once when the kept part is done and everything before
  // them is hashed, else left to be read back. False on a failure.
  [[nodiscard]] bool add(std::uint64_t offset, const char* bytes, std::size_t size);

  // Waits for the kept part and reads back what landed up to end and was not
  // hashed yet. False on a failure.
  [[nodiscard]] bool finish(std::uint64_t end);

  Failure failure() const { return failure_; }
  const std::wstring& error() const { return error_; }

 private:
  void hash_kept_part() noexcept;
  bool catch_up(std::uint64_t to);
  bool join_kept_part();

  ArchiveDigest& digest_;
  const std::wstring path_;
  const std::uint64_t kept_;
  std::uint64_t hashed_ = 0;  // the digest covers [0, hashed_) once joined
  std::atomic<bool> kept_done_{false};
  std::atomic<bool> stop_{false};
  bool kept_ok_ = false;
  bool joined_ = false;
  Failure failure_ = Failure::none;
  std::wstring error_;
  std::thread thread_;
};

}  // namespace kst
