#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kst::platform {

// Which file-system object a path leads to: two paths name the same file or
// folder exactly when their identities are equal, however they are written.
struct FileIdentity {
  std::uint64_t volume = 0;  // volume serial number (Windows) or device (POSIX)
  std::uint64_t file = 0;    // file index (Windows) or inode (POSIX)

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileIdentityHash {
  std::size_t operator()(const FileIdentity& identity) const noexcept {
    return static_cast<std::size_t>(identity.file * 0x9E3779B97F4A7C15ULL ^ identity.volume);
  }
};

// Opens the existing file or folder at path (links followed) and reads its
// identity. False when it cannot be opened or queried, for any reason.
bool read_file_identity(std::wstring_view path, FileIdentity& identity) noexcept;

}  // namespace kst::platform
