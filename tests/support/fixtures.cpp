/*
 * Resolves the paths of fixture and built programs from the test executable's folder. Two
 * parent_path calls lead to the build folder, under which "fixtures" and "bin" hold the programs,
 * and on Windows ".exe" is appended to the name.
 */
#include "support/fixtures.h"

#include "platform/paths.h"

namespace kst::testing {

std::wstring fixture_program_path(std::wstring_view name) {
  const std::wstring build = platform::parent_path(platform::parent_path(platform::executable_folder()));
  std::wstring file(name);
#ifdef _WIN32
  file += L".exe";
#endif
  return platform::join_path(platform::join_path(build, L"fixtures"), file);
}

std::wstring built_program_path(std::wstring_view name) {
  const std::wstring build = platform::parent_path(platform::parent_path(platform::executable_folder()));
  std::wstring file(name);
#ifdef _WIN32
  file += L".exe";
#endif
  return platform::join_path(platform::join_path(build, L"bin"), file);
}

}  // namespace kst::testing
