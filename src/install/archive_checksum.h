#pragma once

#include <cstddef>
#include <string>

#include "platform/native_file.h"
#include "platform/sha256.h"

namespace kst {

// A SHA-256 digest taken piece by piece, so that a download is hashed from
// the very bytes it writes. Each failure has its own text.
class ArchiveDigest {
 public:
  // Opens the hash provider; false with error set (and logged) on failure.
  [[nodiscard]] bool start(std::wstring& error);
  // False with error set (and logged) when the provider fails.
  [[nodiscard]] bool add(const char* bytes, std::size_t size, std::wstring& error);
  // The digest as 64 lower-case hexadecimal digits; empty with error set
  // (and logged) on failure. Logs "SHA-256 completed for <path>: <digest>".
  std::wstring finish(const std::wstring& path, std::wstring& error);

 private:
  platform::Sha256Hasher hasher_;
};

// The SHA-256 digest of a file as 64 lower-case hexadecimal digits, read in
// pieces of 65,536 bytes. Empty, with error set and logged, on failure.
std::wstring compute_file_sha256(const std::wstring& path, std::wstring& error);

// The same over a file already open, read from where it stands to its end.
std::wstring compute_open_file_sha256(platform::InputFile& file, const std::wstring& path,
                                      std::wstring& error);

// Whether two digests in hexadecimal are the same: the ASCII letters' case
// is ignored, nothing else.
bool same_sha256(const std::wstring& expected, const std::wstring& actual);

}  // namespace kst
