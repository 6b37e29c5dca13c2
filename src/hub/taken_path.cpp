/*
 * Turns paths that reach the window from outside into requests: a start's command line or a
 * WM_COPYDATA block is read into a path, made absolute against the sender's current folder when
 * relative, and classified as a project folder, an editor or unknown. project_folder_of builds on
 * classify_taken_path, and read_handed_over leaves its checks to read_handed_over_path, so both
 * tags share one validation.
 */
#include "hub/taken_path.h"

#include <cstring>
#include <filesystem>
#include <vector>

#include "catalogue/engine_editor_interface.h"
#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {
namespace {

// The longest path text accepted from a command line or a hand-over, in characters.
constexpr std::size_t kLongestPath = 32767;

bool ends_with_ignoring_case(std::wstring_view text, std::wstring_view end) {
  return text.size() >= end.size() &&
         platform::equal_ignoring_case(text.substr(text.size() - end.size()), end);
}

bool is_absolute(std::wstring_view path) { return platform::to_path(path).is_absolute(); }

}  // namespace

TakenPath classify_taken_path(const std::wstring& path) {
  // An existing folder is checked first, so a folder whose name ends in .exe still counts as a
  // project folder.
  if (platform::is_directory(path)) {
    return {TakenPath::Kind::project_folder, path};
  }
  const std::wstring name = platform::file_name(path);
  if (platform::equal_ignoring_case(name, kProjectFileName)) {
    return {TakenPath::Kind::project_folder, platform::parent_path(path)};
  }
  // The length test keeps a name that is only ".exe" (four characters) from counting as an editor.
  if (ends_with_ignoring_case(name, L".exe") && name.size() > 4) {
    return {TakenPath::Kind::editor, path};
  }
  return {TakenPath::Kind::unknown, path};
}

std::wstring project_folder_of(const std::wstring& path) {
  const TakenPath taken = classify_taken_path(path);
  // An editor or unknown path keeps its own text, so only its trailing separators are trimmed.
  std::filesystem::path folder =
      platform::to_path(taken.kind == TakenPath::Kind::project_folder ? taken.path : path);
  // A path that ends in a separator has an empty last element; a root ("/",
  // "C:\\") has nothing but its root and stays as it is.
  while (!folder.has_filename() && folder.has_relative_path()) {
    folder = folder.parent_path();
  }
  return platform::path_text(folder);
}

std::optional<std::wstring> path_to_hand_over(std::wstring_view command_line,
                                              const std::wstring& current_folder) {
  const std::vector<std::wstring> arguments = platform::split_command_line(command_line);
  // arguments[0] is the program itself; an empty or overlong first argument counts as no argument.
  if (arguments.size() < 2 || arguments[1].empty() || arguments[1].size() > kLongestPath) {
    return std::nullopt;
  }
  // With no current folder, a relative path passes through as given.
  if (is_absolute(arguments[1]) || current_folder.empty()) {
    return arguments[1];
  }
  return platform::join_path(current_folder, arguments[1]);
}

std::optional<StartRequest> start_request(std::wstring_view command_line,
                                          const std::wstring& current_folder) {
  const std::vector<std::wstring> arguments = platform::split_command_line(command_line);
  if (arguments.size() < 2 || arguments[1] != L"--open") {
    const std::optional<std::wstring> path = path_to_hand_over(command_line, current_folder);
    return path ? std::optional<StartRequest>({*path, false}) : std::nullopt;
  }
  // A bare "--open" gives no request rather than being taken in as a path.
  if (arguments.size() < 3 || arguments[2].empty() || arguments[2].size() > kLongestPath) {
    return std::nullopt;
  }
  if (is_absolute(arguments[2]) || current_folder.empty()) {
    return StartRequest{arguments[2], true};
  }
  return StartRequest{platform::join_path(current_folder, arguments[2]), true};
}

std::wstring open_request_problem(const std::wstring& path) {
  if (platform::equal_ignoring_case(platform::file_name(path), kProjectFileName)) {
    return {};
  }
  return L"Kestrune Hub opens project files named " + std::wstring(kProjectFileName) + L" only, not " + path +
         L".";
}

std::optional<StartRequest> read_handed_over(unsigned long tag, const void* data, std::size_t bytes) {
  if (tag != kHandOverPathTag && tag != kHandOverOpenTag) {
    return std::nullopt;
  }
  // Both tags carry the same text, so the path tag is passed to reuse its checks.
  const std::optional<std::wstring> path = read_handed_over_path(kHandOverPathTag, data, bytes);
  return path ? std::optional<StartRequest>({*path, tag == kHandOverOpenTag}) : std::nullopt;
}

std::optional<std::wstring> read_handed_over_path(unsigned long tag, const void* data, std::size_t bytes) {
  // The byte count must be a whole number of characters: with a two-byte wchar_t, 7 bytes are
  // refused.
  if (tag != kHandOverPathTag || data == nullptr || bytes == 0 || bytes % sizeof(wchar_t) != 0 ||
      bytes / sizeof(wchar_t) > kLongestPath) {
    return std::nullopt;
  }
  std::wstring path(bytes / sizeof(wchar_t), L'\0');
  std::memcpy(path.data(), data, bytes);
  // Any NUL is refused, a trailing terminator included, so the sender must send the text without
  // one.
  if (path.find(L'\0') != std::wstring::npos) {
    return std::nullopt;
  }
  return path;
}

}  // namespace kst
