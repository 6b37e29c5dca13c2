/*
 * Creates a uniquely named folder under the system temporary folder and removes its whole tree on
 * destruction. It also joins relative paths written with "/" and reads and writes whole files. The
 * constructor tries random names until create_directory makes a new folder. If 100 attempts fail,
 * path_ stays empty and the destructor removes nothing.
 */
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>

#include "platform/files.h"
#include "platform/paths.h"

namespace kst::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::error_code error;
  const fs::path base = fs::temp_directory_path(error);
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate = base / ("kst-test-" + std::to_string(random()));
    // create_directory returns false when the name already exists, so a name already taken is
    // passed over and another is drawn.
    if (fs::create_directory(candidate, error) && !error) {
      path_ = platform::path_text(candidate);
      return;
    }
  }
}

TempDir::~TempDir() {
  if (!path_.empty()) {
    std::error_code error;
    // This uses the error_code overload, so a failed removal is dropped rather than thrown from
    // the destructor.
    fs::remove_all(platform::to_path(path_), error);
  }
}

std::wstring TempDir::operator/(std::wstring_view relative) const {
  fs::path joined = platform::to_path(path_);
  std::wstring element;
  // Each "/"-separated element goes through to_path on its own. For example, "a/b.txt" appends "a"
  // and then "b.txt", so the platform's own separator lies between them.
  for (const wchar_t c : relative) {
    if (c == L'/') {
      joined /= platform::to_path(element);
      element.clear();
    } else {
      element.push_back(c);
    }
  }
  if (!element.empty()) {
    joined /= platform::to_path(element);
  }
  return platform::path_text(joined);
}

bool make_directories(const std::wstring& path) {
  std::error_code error;
  fs::create_directories(platform::to_path(path), error);
  return !error;
}

bool write_file(const std::wstring& path, std::string_view bytes) {
  const fs::path target = platform::to_path(path);
  std::error_code error;
  // A failure to create the parents is ignored here. The open then fails and good() reports it.
  fs::create_directories(target.parent_path(), error);
  std::ofstream file(target, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return file.good();
}

std::string read_file(const std::wstring& path) {
  std::string bytes;
  platform::read_file_bytes(path, bytes);
  return bytes;
}

}  // namespace kst::testing
