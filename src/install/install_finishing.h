#pragma once

#include <string>

#include "feed/release_info.h"

namespace kst {

// The editor executable under an install folder, first match wins: at the
// top, in "bin", then the first one met in a depth-first walk. Only a regular
// file counts and no link is followed, to a file or to a folder. Empty when there is
// none. When the walk meets a file-system error it stops with an empty path
// and error naming the operation and the folder; error stays untouched
// otherwise.
std::wstring find_editor_executable(const std::wstring& install_dir, std::wstring& error);

// Writes the release's version text in UTF-8 and nothing else,
// to "kestrune.version" beside the editor executable, replacing any earlier
// marker. Logs the outcome; true when written.
bool write_version_marker(const std::wstring& editor_exe_path, const ReleaseInfo& release);

}  // namespace kst
