#pragma once

#include <string>
#include <string_view>

namespace kst::testing {

// Full path of a stand-in program built from tests/fixtures/<name>, with the
// platform's executable suffix ("kestrune.editor" gives kestrune.editor.exe on
// Windows). The test programs live in <build>/tests/<suite>, the stand-ins in
// <build>/fixtures.
std::wstring fixture_program_path(std::wstring_view name);

// A program of the build itself: <build>/bin/<name> (+ ".exe" on Windows).
std::wstring built_program_path(std::wstring_view name);

}  // namespace kst::testing
