#pragma once

#include <string>
#include <vector>

namespace kst::testing {

// What the stand-in editor (tests/fixtures/kestrune.editor) recorded about
// how it was started. It writes the record to the file named by the
// environment variable KST_EDITOR_OUTPUT.
struct EditorRecord {
  std::wstring command_line;            // Windows: exactly as received; POSIX: empty
  std::vector<std::wstring> arguments;  // Windows: the command line as CommandLineToArgvW splits it
  std::vector<int> descriptors;         // POSIX: descriptors open in the editor; Windows: empty
};

inline constexpr wchar_t kEditorOutputVariable[] = L"KST_EDITOR_OUTPUT";

// Copies the stand-in editor into folder (created as needed) under its own
// file name and returns the copy's path; empty on failure.
std::wstring stage_editor_copy(const std::wstring& folder);

// Waits up to timeout_seconds for the record at path to appear, then reads it.
bool wait_for_editor_record(const std::wstring& path, EditorRecord& record, int timeout_seconds = 60);

// POSIX: waits up to timeout_seconds until this process has no child process
// left, zombies included; true when none is left. Windows: always true.
bool wait_until_no_child_process(int timeout_seconds = 20);

}  // namespace kst::testing
