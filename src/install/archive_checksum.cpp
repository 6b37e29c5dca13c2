#include "install/archive_checksum.h"

#include <fstream>
#include <vector>

#include "app/activity_log.h"
#include "platform/paths.h"
#include "platform/sha256.h"

namespace kst {

namespace {

constexpr std::size_t kReadBufferSize = 65536;

std::wstring to_lower_hex(const std::vector<unsigned char>& digest) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(digest.size() * 2);
  for (const unsigned char byte : digest) {
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

std::wstring fail(std::wstring& error, const wchar_t* text) {
  error = text;
  write_log_line(L"SHA-256 failed: " + error);
  return {};
}

// Feeds the whole file to the hasher. Returns the failure text, or nullptr.
const wchar_t* hash_file(std::ifstream& file, platform::Sha256Hasher& hasher) {
  std::vector<char> buffer(kReadBufferSize, 0);
  while (file.good()) {
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    const auto count = static_cast<std::size_t>(file.gcount());
    // A read error (not the end of the file) must not pass for a complete
    // file: the digest of the bytes read so far would be reported as a
    // mismatch of the download instead of the real cause.
    if (file.bad()) {
      return L"Failed to read the downloaded archive.";
    }
    if (count > 0 && !hasher.update(reinterpret_cast<const unsigned char*>(buffer.data()), count)) {
      return L"Failed to hash the downloaded archive.";
    }
  }
  return nullptr;
}

}  // namespace

std::wstring compute_file_sha256(const std::wstring& path, std::wstring& error) {
  platform::Sha256Hasher hasher;
  if (!hasher.open_provider()) {
    return fail(error, L"Failed to initialize SHA-256 provider.");
  }
  if (!hasher.create_hash()) {
    return fail(error, L"Failed to create SHA-256 hash instance.");
  }
  std::ifstream file(platform::to_path(path), std::ios::binary);
  if (!file.is_open()) {
    return fail(error, L"Failed to open the downloaded archive.");
  }
  if (const wchar_t* failure = hash_file(file, hasher)) {
    return fail(error, failure);
  }
  std::vector<unsigned char> digest;
  if (!hasher.finish(digest)) {
    return fail(error, L"Failed to finalize archive hash.");
  }
  std::wstring text = to_lower_hex(digest);
  write_log_line(L"SHA-256 completed for " + path + L": " + text);
  return text;
}

}  // namespace kst
