#include "platform/files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/paths.h"

namespace kst::platform {

bool read_file_bytes(std::wstring_view path, std::string& bytes) {
  try {
    std::ifstream file(to_path(path), std::ios::binary);
    if (!file.is_open()) {
      return false;
    }
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
      return false;
    }
    bytes = std::move(content);
    return true;
  } catch (...) {
    return false;
  }
}

bool create_directories(std::wstring_view path) noexcept {
  try {
    std::error_code error;
    std::filesystem::create_directories(to_path(path), error);
    return !error && is_directory(path);
  } catch (...) {
    return false;
  }
}

std::vector<std::string> split_text_lines(std::string_view bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      continue;  // the LF that follows ends the line
    }
    if (c == '\n') {
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line.push_back(c);
    }
  }
  if (!line.empty()) {
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace kst::platform
