/*
 * Wide-text path helpers built on std::filesystem: each converts through to_path and path_text,
 * and the existence checks pass an error_code, so a failure yields false and never an exception.
 */
#include "platform/paths.h"

#include <system_error>

namespace kst::platform {

namespace fs = std::filesystem;

std::wstring executable_folder() {
  const std::wstring executable = executable_path();
  // An unreadable executable path gives an empty folder without calling parent_path.
  return executable.empty() ? std::wstring() : parent_path(executable);
}

std::wstring join_path(std::wstring_view folder, std::wstring_view name) {
  return path_text(to_path(folder) / to_path(name));
}

std::wstring parent_path(std::wstring_view path) { return path_text(to_path(path).parent_path()); }

std::wstring file_name(std::wstring_view path) { return path_text(to_path(path).filename()); }

bool path_exists(std::wstring_view path) noexcept {
  std::error_code error;
  // Any error, a denied permission included, answers false like a missing entry.
  return fs::exists(to_path(path), error) && !error;
}

bool is_directory(std::wstring_view path) noexcept {
  std::error_code error;
  return fs::is_directory(to_path(path), error) && !error;
}

bool is_regular_file(std::wstring_view path) noexcept {
  std::error_code error;
  return fs::is_regular_file(to_path(path), error) && !error;
}

std::wstring with_preferred_separators(std::wstring_view path) {
  return path_text(to_path(path).make_preferred());
}

}  // namespace kst::platform
