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
    char buffer[16384];  // most files the Hub reads fit in one piece
    for (;;) {
      std::size_t count = 0;
      if (!file.read(buffer, sizeof buffer, count)) {
        return false;
      }
      if (count == 0) {
        break;
      }
      content.append(buffer, count);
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

std::vector<std::string_view> split_text_lines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    const bool last = end == std::string_view::npos;
    if (last) {
      end = bytes.size();
    }
    // A CR LF pair reads as LF; a CR elsewhere stays in its line.
    std::size_t line_end = end;
    if (!last && line_end > start && bytes[line_end - 1] == '\r') {
      --line_end;
    }
    lines.push_back(bytes.substr(start, line_end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace kst::platform
