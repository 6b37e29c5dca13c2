/*
 * Stages a copy of the fixture editor, waits for the record file the editor writes when it starts,
 * and parses that file into an EditorRecord. On POSIX it also waits until this test process has no
 * children left. The record is plain lines, each starting with a tag: "cmd " gives the raw Windows
 * command line, which is then split the way Windows splits it; "arg " appends one argument; "fd "
 * appends one open descriptor. Both waits poll every 20 ms against a steady-clock deadline.
 */
#include "support/editor_record.h"

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

#ifdef _WIN32
#include "platform/win32/windows_api.h"
// After windows.h: CommandLineToArgvW is the reference for how a Windows
// program splits its command line.
#include <shellapi.h>
#else
#include <unistd.h>

#include <fstream>
#endif

namespace kst::testing {

namespace {

#ifdef _WIN32
// Returns an empty list when CommandLineToArgvW fails; otherwise it copies each argument before
// LocalFree releases the array they point into.
std::vector<std::wstring> windows_split(const std::wstring& command_line) {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(command_line.c_str(), &count);
  if (split == nullptr) {
    return arguments;
  }
  for (int i = 0; i < count; ++i) {
    arguments.emplace_back(split[i]);
  }
  LocalFree(split);
  return arguments;
}
#endif

void read_record(const std::string& bytes, EditorRecord& record) {
  for (const std::string_view view : platform::split_text_lines(bytes)) {
    const std::string line(view);
    // This is the value after a four-byte tag such as "cmd " or "arg ", and a line of four bytes
    // or fewer gives an empty value. "fd " is only three bytes, so its branch takes its own
    // substr(3) instead.
    const std::string value = line.size() > 4 ? line.substr(4) : std::string();
    if (line.rfind("cmd ", 0) == 0) {
      record.command_line = platform::utf8_to_wide(value);
#ifdef _WIN32
      // On Windows the arguments come from splitting the received command line, and this
      // assignment replaces any "arg " entries read before it.
      record.arguments = windows_split(record.command_line);
#endif
    } else if (line.rfind("arg ", 0) == 0) {
      record.arguments.push_back(platform::utf8_to_wide(value));
    } else if (line.rfind("fd ", 0) == 0) {
      // std::stoi throws std::invalid_argument when the text after "fd " has no leading number.
      record.descriptors.push_back(std::stoi(line.substr(3)));
    }
  }
}

}  // namespace

// An empty result means either the folder could not be made or the copy failed. copy_file reports
// failure both by its return value and through error, so both are checked. A file of the same name
// in folder is overwritten.
std::wstring stage_editor_copy(const std::wstring& folder) {
  const std::wstring fixture = fixture_program_path(L"kestrune.editor");
  std::wstring copy = platform::join_path(folder, platform::file_name(fixture));
  std::error_code error;
  if (!make_directories(folder) ||
      !std::filesystem::copy_file(platform::to_path(fixture), platform::to_path(copy),
                                  std::filesystem::copy_options::overwrite_existing, error) ||
      error) {
    return {};
  }
  return copy;
}

bool wait_for_editor_record(const std::wstring& path, EditorRecord& record, int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  std::string bytes;
  // A failed read is taken to mean the record is not written yet, so it is retried every 20 ms.
  // With a timeout of 0 the deadline has already passed at the first check, so exactly one attempt
  // is made.
  while (!platform::read_file_bytes(path, bytes)) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Clears any earlier contents, because read_record only assigns or appends.
  record = EditorRecord();
  read_record(bytes, record);
  return true;
}

#ifdef _WIN32
// Windows has no equivalent check here, so the wait succeeds at once.
bool wait_until_no_child_process(int) { return true; }
#else
namespace {

// Processes whose parent is this one, read from /proc/<pid>/stat ("pid (name)
// state ppid ..."; the name may hold spaces and parentheses).
int count_children() {
  int children = 0;
  std::error_code error;
  // Every /proc entry is tried. Entries that are not processes have no stat file, so getline fails
  // and they are skipped. If /proc cannot be listed, the iterator is empty and the count stays 0.
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) {
      continue;
    }
    // The name ends at the last ')' because the name itself may hold ')'. After it come a space,
    // the one-letter state and a space, so the parent id starts after the space found from
    // name_end + 3. Example: "42 (a) b) S 17 ..." puts name_end before " S", the search finds the
    // space before 17, and atol reads 17.
    const std::size_t name_end = line.rfind(')');
    // Skips lines too short to hold the state and a parent id after the name.
    if (name_end == std::string::npos || name_end + 4 >= line.size()) {
      continue;
    }
    const std::size_t ppid_start = line.find(' ', name_end + 3);
    if (ppid_start != std::string::npos && std::atol(line.c_str() + ppid_start + 1) == getpid()) {
      ++children;
    }
  }
  return children;
}

}  // namespace

bool wait_until_no_child_process(int timeout_seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  // Zombies keep their /proc entry until they are reaped, so they still count as children here.
  while (count_children() != 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}
#endif

}  // namespace kst::testing
