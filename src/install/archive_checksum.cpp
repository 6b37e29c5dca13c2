/*
 * Computes SHA-256 digests of archives as lowercase hex and compares them. ArchiveDigest is used
 * in order: start, add any number of times, then finish once; compute_open_file_sha256 drives it
 * over a file in 64 KiB reads. Every failure puts a text in error, logs it and yields false or an
 * empty digest.
 */
#include "install/archive_checksum.h"

#include <vector>

#include "platform/activity_log.h"

namespace kst {

namespace {

constexpr std::size_t kReadBufferSize = 65536;

std::wstring to_lower_hex(const std::vector<unsigned char>& digest) {
  static constexpr wchar_t kDigits[] = L"0123456789abcdef";
  std::wstring text;
  text.reserve(digest.size() * 2);
  for (const unsigned char byte : digest) {
    // High nibble first, so byte 0xA7 becomes "a7".
    text.push_back(kDigits[byte >> 4]);
    text.push_back(kDigits[byte & 0x0F]);
  }
  return text;
}

bool fail(std::wstring& error, const wchar_t* text) {
  error = text;
  write_log_line(L"SHA-256 failed: " + error);
  return false;
}

}  // namespace

bool ArchiveDigest::start(std::wstring& error) {
  if (!hasher_.open_provider()) {
    return fail(error, L"Failed to initialize SHA-256 provider.");
  }
  if (!hasher_.create_hash()) {
    return fail(error, L"Failed to create SHA-256 hash instance.");
  }
  return true;
}

bool ArchiveDigest::add(const char* bytes, std::size_t size, std::wstring& error) {
  // An empty chunk is skipped rather than passed to the hasher.
  if (size > 0 && !hasher_.update(reinterpret_cast<const unsigned char*>(bytes), size)) {
    return fail(error, L"Failed to hash the downloaded archive.");
  }
  return true;
}

std::wstring ArchiveDigest::finish(const std::wstring& path, std::wstring& error) {
  std::vector<unsigned char> digest;
  if (!hasher_.finish(digest)) {
    // The empty return is the failure sign; error already holds why.
    fail(error, L"Failed to finalize archive hash.");
    return {};
  }
  std::wstring text = to_lower_hex(digest);
  write_log_line(L"SHA-256 completed for " + path + L": " + text);
  return text;
}

std::wstring compute_open_file_sha256(platform::InputFile& file, const std::wstring& path,
                                      std::wstring& error) {
  ArchiveDigest digest;
  if (!digest.start(error)) {
    return {};
  }
  std::vector<char> buffer(kReadBufferSize, 0);
  for (;;) {
    std::size_t count = 0;
    // A read error (not the end of the file) must not pass for a complete
    // file: the digest of the bytes read so far would be reported as a
    // mismatch of the download instead of the real cause.
    if (!file.read(buffer.data(), buffer.size(), count)) {
      fail(error, L"Failed to read the downloaded archive.");
      return {};
    }
    // A successful read of zero bytes is the end of the file.
    if (count == 0) {
      break;
    }
    if (!digest.add(buffer.data(), count, error)) {
      return {};
    }
  }
  return digest.finish(path, error);
}

std::wstring compute_file_sha256(const std::wstring& path, std::wstring& error) {
  platform::InputFile file;
  // A file that cannot be opened gets its own error text, distinct from a read failure.
  if (!file.open(path)) {
    fail(error, L"Failed to open the downloaded archive.");
    return {};
  }
  return compute_open_file_sha256(file, path, error);
}

// Only ASCII A to Z are folded, so an uppercase expected hash matches the lowercase digest; any
// length difference fails at once.
bool same_sha256(const std::wstring& expected, const std::wstring& actual) {
  if (expected.size() != actual.size()) {
    return false;
  }
  for (std::size_t index = 0; index < expected.size(); ++index) {
    wchar_t a = expected[index];
    wchar_t b = actual[index];
    a = a >= L'A' && a <= L'Z' ? static_cast<wchar_t>(a - L'A' + L'a') : a;
    b = b >= L'A' && b <= L'Z' ? static_cast<wchar_t>(b - L'A' + L'a') : b;
    if (a != b) {
      return false;
    }
  }
  return true;
}

}  // namespace kst
