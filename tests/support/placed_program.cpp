/*
 * Places a program file under a chosen name in a folder, as a copy or as a symbolic link, and the
 * destructor removes it again. The shorter constructor uses the test program's own folder. The
 * file also names the archiver program that the extraction tests place, and whether it is placed
 * as a link.
 */
#include "support/placed_program.h"

#include <filesystem>
#include <system_error>

#include "platform/paths.h"
#include "support/fixtures.h"

namespace kst::testing {

namespace fs = std::filesystem;

PlacedProgram::PlacedProgram(const std::wstring& source, std::wstring_view file_name, bool link)
    : PlacedProgram(source, platform::executable_folder(), file_name, link) {}

PlacedProgram::PlacedProgram(const std::wstring& source, const std::wstring& folder,
                             std::wstring_view file_name, bool link)
    : path_(platform::join_path(folder, file_name)) {
  std::error_code error;
  const fs::path target = platform::to_path(path_);
  // Any earlier file is removed first because create_symlink fails when the target exists. The
  // next call overwrites the error from this removal, so a missing file does not count as a
  // failure.
  fs::remove(target, error);
  if (link) {
    fs::create_symlink(platform::to_path(source), target, error);
  } else {
    fs::copy_file(platform::to_path(source), target, fs::copy_options::overwrite_existing, error);
  }
  ok_ = !error;
}

PlacedProgram::~PlacedProgram() {
  std::error_code ignored;
  // Removal errors are ignored, so destruction also works after a failed placement.
  fs::remove(platform::to_path(path_), ignored);
}

#ifdef _WIN32
std::wstring seven_zip_program() { return fixture_program_path(L"archiver"); }
bool seven_zip_placed_as_link() { return false; }
#else
std::wstring seven_zip_program() { return L"/usr/bin/7zz"; }
bool seven_zip_placed_as_link() { return true; }
#endif

}  // namespace kst::testing
