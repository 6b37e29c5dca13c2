#pragma once

#include <string>

namespace kst {

// The SHA-256 digest of a file as 64 lower-case hexadecimal digits, read in
// pieces of 65,536 bytes. Empty, with error set and logged, on failure.
std::wstring compute_file_sha256(const std::wstring& path, std::wstring& error);

}  // namespace kst
