#pragma once

#include <string>
#include <string_view>

namespace kst::platform {

// The user's temporary folder. False when it cannot be read; on Windows also
// when it needs 260 UTF-16 units or more.
[[nodiscard]] bool temp_folder(std::wstring& folder);

// A folder of the user's temporary folder that only this user may enter,
// created when missing (see make_private_folder): "Kestrune Hub" on Windows,
// whose temporary folder is the user's own; "kestrune-hub-<user id>" on
// POSIX, where it is shared. False with a sentence for the log in problem.
[[nodiscard]] bool private_temp_folder(std::wstring& folder, std::wstring& problem);

// Creates a new, empty file with a unique name in folder: the prefix, a unique
// part the system chooses and a ".tmp" extension (Windows: GetTempFileNameW's
// hexadecimal number; POSIX: mkstemp's letters and digits). False when no such
// file can be created.
[[nodiscard]] bool create_unique_temp_file(const std::wstring& folder, std::wstring_view prefix,
                                           std::wstring& path);

}  // namespace kst::platform
