#pragma once

#include <string>
#include <string_view>

namespace kst::platform {

// A program's file name with the platform's executable suffix: "7z" gives
// "7z.exe" on Windows and "7z" elsewhere.
std::wstring program_file_name(std::wstring_view stem);

// The system's own tar. Windows: "tar.exe" in the system folder when it is
// there, else the bare name "tar.exe" (process creation then searches for it).
// POSIX: the full path of "bsdtar" when the search path holds it, else the
// bare name "tar". Never fails; file-system errors count as "not there".
std::wstring system_tar_program();

}  // namespace kst::platform
