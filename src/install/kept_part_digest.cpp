/*
 * Hashes a resumed download strictly in order. The constructor starts a thread that hashes the
 * kept bytes [0, kept) into the digest while add receives the new pieces. Until that thread sets
 * kept_done_, add only accepts pieces without hashing them. The first add after that joins the
 * thread, reads back from the file whatever landed between hashed_ and the piece's offset, and
 * from then on hashes pieces directly. finish joins and reads back the tail up to end; once
 * failure_ is set, add and finish both return false.
 */
#include "install/kept_part_digest.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/native_file.h"

namespace kst {

namespace {

constexpr std::size_t kBufferSize = 1 << 20;
constexpr wchar_t kKeptPartText[] = L"Failed to read the part downloaded before.";
constexpr wchar_t kReadBackText[] = L"Failed to read back the downloaded archive.";

// Reads [from, to) of file into digest in pieces.
bool hash_range(platform::InputFile& file, std::uint64_t from, std::uint64_t to, ArchiveDigest& digest,
                const std::atomic<bool>& stop, std::wstring& error) {
  std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, to - from)));
  while (from < to && !stop.load()) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), to - from));
    std::size_t count = 0;
    // A zero-byte read means the file ended before to, so it counts as a failure instead of
    // looping for ever.
    if (!file.read_at(from, buffer.data(), want, count) || count == 0) {
      return false;
    }
    if (!digest.add(buffer.data(), count, error)) {
      return false;
    }
    from += count;
  }
  return from == to;
}

}  // namespace

KeptPartDigest::KeptPartDigest(ArchiveDigest& digest, std::wstring path, std::uint64_t kept)
    : digest_(digest), path_(std::move(path)), kept_(kept) {
  try {
    thread_ = std::thread([this] { hash_kept_part(); });
  } catch (...) {
    // No thread to be had: the part is hashed here, before the rest.
    hash_kept_part();
  }
}

KeptPartDigest::~KeptPartDigest() {
  stop_.store(true);
  if (thread_.joinable()) {
    thread_.join();
  }
}

void KeptPartDigest::hash_kept_part() noexcept {
  try {
    platform::InputFile part;
    std::wstring error;
    kept_ok_ = part.open(path_) && hash_range(part, 0, kept_, digest_, stop_, error);
  } catch (...) {
    kept_ok_ = false;
  }
  kept_done_.store(true);
}

bool KeptPartDigest::join_kept_part() {
  if (!joined_) {
    if (thread_.joinable()) {
      thread_.join();
    }
    joined_ = true;
    // Set even when the kept part failed, because failure_ then stops all further hashing.
    hashed_ = kept_;
    if (!kept_ok_) {
      failure_ = Failure::kept_part;
      error_ = kKeptPartText;
    }
  }
  return kept_ok_;
}

bool KeptPartDigest::catch_up(std::uint64_t to) {
  if (hashed_ >= to) {
    return true;
  }
  platform::InputFile file;
  std::wstring error;
  if (!file.open(path_) || !hash_range(file, hashed_, to, digest_, stop_, error)) {
    failure_ = Failure::here;
    error_ = error.empty() ? std::wstring(kReadBackText) : error;
    return false;
  }
  hashed_ = to;
  return true;
}

bool KeptPartDigest::add(std::uint64_t offset, const char* bytes, std::size_t size) {
  if (failure_ != Failure::none) {
    return false;
  }
  // Example: with kept at 100 MB, pieces at 100 MB and 120 MB that arrive while the thread still
  // runs are skipped. A piece at 150 MB that arrives after it is done first reads back [100 MB,
  // 150 MB) from the file.
  if (!joined_ && !kept_done_.load()) {
    return true;  // read back once the kept part is done
  }
  if (!join_kept_part() || !catch_up(offset)) {
    return false;
  }
  std::wstring error;
  if (!digest_.add(bytes, size, error)) {
    failure_ = Failure::here;
    error_ = error;
    return false;
  }
  // Holds only because each piece starts where the last one ended.
  hashed_ = offset + size;
  return true;
}

bool KeptPartDigest::finish(std::uint64_t end) {
  if (failure_ != Failure::none) {
    return false;
  }
  return join_kept_part() && catch_up(end);
}

}  // namespace kst
