#include "platform/files.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/native_file.h"
#include "platform/paths.h"

namespace kst::platform {

bool read_file_bytes(std::wstring_view path, std::string& bytes) {
  try {
    // Shared with every other opener: a save that replaces the file
    // meanwhile is never blocked by this read, nor this read by it.
    InputFile file;
    if (!file.open(path, InputFile::Sharing::everything)) {
      return false;
    }
    std::string content;
    std::vector<char> buffer(65536);
    for (;;) {
      std::size_t count = 0;
      if (!file.read(buffer.data(), buffer.size(), count)) {
        return false;
      }
      if (count == 0) {
        break;
      }
      content.append(buffer.data(), count);
    }
    bytes = std::move(content);
    return true;
  } catch (...) {
    return false;
  }
}

std::wstring final_link_target(std::wstring_view path) {
  constexpr int kMostLinks = 40;  // as the system itself follows
  std::filesystem::path current = to_path(path);
  for (int hop = 0; hop < kMostLinks; ++hop) {
    std::error_code error;
    if (!std::filesystem::is_symlink(std::filesystem::symlink_status(current, error)) || error) {
      break;
    }
    const std::filesystem::path target = std::filesystem::read_symlink(current, error);
    if (error) {
      break;
    }
    current = target.is_absolute() ? target : current.parent_path() / target;
  }
  return path_text(current);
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
