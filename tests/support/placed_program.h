#pragma once

#include <string>
#include <string_view>

namespace kst::testing {

// Places a program beside the running test program under another file name
// (a copy, or on POSIX a symbolic link when link is true) and removes it when
// the object goes. ok() is false when it could not be placed.
class PlacedProgram {
 public:
  PlacedProgram(const std::wstring& source, std::wstring_view file_name, bool link = false);
  // The same, in this folder instead (beside another built program).
  PlacedProgram(const std::wstring& source, const std::wstring& folder, std::wstring_view file_name,
                bool link = false);
  ~PlacedProgram();
  PlacedProgram(const PlacedProgram&) = delete;
  PlacedProgram& operator=(const PlacedProgram&) = delete;

  bool ok() const { return ok_; }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  bool ok_ = false;
};

// The 7-Zip the extraction tests place beside the test program: Debian's 7zz
// natively (placed as a symbolic link), the stand-in archiver under Windows.
std::wstring seven_zip_program();
bool seven_zip_placed_as_link();

}  // namespace kst::testing
