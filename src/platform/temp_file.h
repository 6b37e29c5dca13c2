#pragma once

#include <string>
#include <string_view>

namespace kst::platform {

// The user's temporary folder. False when it cannot be read; on Windows also
// when it needs 260 UTF-16 units or more.
[[nodiscard]] bool temp_folder(std::wstring& folder);

// Creates a new, empty file with a unique name in folder: the prefix, a unique
// part the system chooses and a ".tmp" extension (Windows: GetTempFileNameW's
// hexadecimal number; POSIX: mkstemp's letters and digits). False when no such
// file can be created.
[[nodiscard]] bool create_unique_temp_file(const std::wstring& folder, std::wstring_view prefix,
                                           std::wstring& path);

}  // namespace kst::platform
