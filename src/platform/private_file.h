#pragma once

#include <string_view>

namespace kst::platform {

enum class PrivateFileResult {
  written,
  already_exists,  // something (file, folder, link) is at the path: left as it was
  failed,          // any other reason: missing folder, no access, no space...
};

// Creates a new file that this user alone may read and write, and writes
// bytes to it, flushed to disk: for a secret such as a signing key. POSIX:
// mode 0600; Windows: an access list that grants this user alone, nothing
// inherited from the folder. Nothing already at the path, a planted link
// included, is ever opened or written through. When writing fails after the
// file was created, the file this call created is removed again.
[[nodiscard]] PrivateFileResult write_private_file(std::wstring_view path, std::string_view bytes) noexcept;

}  // namespace kst::platform
