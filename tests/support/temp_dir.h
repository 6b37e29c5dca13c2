#pragma once

#include <string>
#include <string_view>

namespace kst::testing {

// A fresh folder under the system's temporary folder, removed with all its
// content when the object goes.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::wstring& path() const { return path_; }

  // path() joined with a relative path written with "/" separators.
  std::wstring operator/(std::wstring_view relative) const;

 private:
  std::wstring path_;
};

// Writes bytes to a file, creating missing parent folders. False on failure.
bool write_file(const std::wstring& path, std::string_view bytes);

// The whole file, or an empty string when it cannot be read.
std::string read_file(const std::wstring& path);

bool make_directories(const std::wstring& path);

}  // namespace kst::testing
