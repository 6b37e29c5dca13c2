#pragma once

#include <string>

#include "feed/release_info.h"

namespace kst {

// The editor executable under an install folder, first match wins: at the
// top, in "bin", then the first regular file of that exact name met in a
// depth-first walk that does not follow links to folders. Empty when there is
// none. When the walk meets a file-system error it stops with an empty path
// and error naming the operation and the folder; error stays untouched
// otherwise.
std::wstring find_editor_executable(const std::wstring& install_dir, std::wstring& error);

// Writes the release's version text, one byte per character and nothing else,
// to "kestrune.version" beside the editor executable, replacing any earlier
// marker. Logs the outcome; true when written.
bool write_version_marker(const std::wstring& editor_exe_path, const ReleaseInfo& release);

}  // namespace kst
