#pragma once

#include <string_view>

namespace kst::platform {

// Replaces the whole content of the file at path in one step: the bytes go to
// a new file in the same folder, which is flushed to disk and then put in the
// place of the old file (created when missing). Temporary files that writers
// killed during an earlier replace left beside it are removed. A crash, a full disk or a
// concurrent reader sees either the complete old or the complete new file.
// False when any step fails; the file at path is then untouched and no
// temporary file is left behind.
// A symbolic link at path stays a link: the file it leads to is replaced.
bool replace_file_atomically(std::wstring_view path, std::string_view bytes) noexcept;

// The same, but a link at path is itself replaced by the new file: for a file
// in a folder filled from an archive, whose links must never be followed.
bool replace_file_atomically_no_follow(std::wstring_view path, std::string_view bytes) noexcept;

}  // namespace kst::platform
