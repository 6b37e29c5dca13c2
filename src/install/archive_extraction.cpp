/*
 * Extracts a release archive by running a child process through run_process_capture. The tool is
 * 7-Zip when it sits beside the executable, and the system tar otherwise. The child's output is
 * captured, decoded as UTF-8 or else the ANSI code page, and logged. It is also kept so a failed
 * run can be explained: extraction_failure_cause scans it for known out-of-space and access
 * phrases and checks the destination's free space. A cancelled run gets no cause appended.
 */
#include "install/archive_extraction.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "platform/activity_log.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/file_tree.h"
#include "platform/paths.h"
#include "platform/program_lookup.h"
#include "platform/text.h"

namespace kst {

namespace {

bool launch_failure(std::wstring& error, std::wstring text) {
  error = std::move(text);
  write_log_line(L"Process launch failed: " + error);
  return false;
}

// Whether text holds phrase, ASCII letters compared without case.
bool contains_words(std::string_view text, std::string_view phrase) {
  // Casting to unsigned char first keeps tolower defined for bytes with the high bit set.
  const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
  return std::search(text.begin(), text.end(), phrase.begin(), phrase.end(),
                     [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// Below this much free space an extraction that failed ran out of it.
constexpr std::uint64_t kNearlyFullBytes = std::uint64_t{1} << 20;

}  // namespace

// Out-of-space phrases and free space are judged before access phrases, so output that names both
// a full disk and a denied write reports the disk.
std::wstring extraction_failure_cause(std::string_view tool_output, const std::wstring& destination) {
  // The phrases of the C library, of Windows and of both tools, in English;
  // the free-space test covers a tool that speaks another language.
  for (const char* phrase :
       {"No space left on device", "not enough space on the disk", "Disk full", "Disk quota exceeded"}) {
    if (contains_words(tool_output, phrase)) {
      return L" There is not enough space on the disk.";
    }
  }
  std::uint64_t free_bytes = 0;
  // The free-space reading is used only when the platform call succeeds. Below 1 << 20 = 1,048,576
  // bytes free, the disk is named as the cause even when the output holds no known phrase.
  if (platform::free_disk_space(destination, free_bytes) && free_bytes < kNearlyFullBytes) {
    return L" There is not enough space on the disk.";
  }
  for (const char* phrase : {"Permission denied", "Access is denied", "Read-only file system"}) {
    if (contains_words(tool_output, phrase)) {
      return L" Access to the installation folder was denied.";
    }
  }
  return {};
}

bool run_process_capture(const std::wstring& command_line, std::wstring& error,
                         const platform::CancelToken* cancel, std::string* output) {
  write_log_line(L"Process start: " + command_line);
  const platform::ChildProcessResult result = platform::run_child_process(command_line, cancel);
  // Output is handed back before any failure check, so the caller has it even when the run failed.
  if (output != nullptr) {
    *output = result.output;
  }
  if (result.failure == platform::ChildProcessFailure::pipe) {
    return launch_failure(error, L"Failed to create process output pipe.");
  }
  if (result.failure == platform::ChildProcessFailure::start) {
    return launch_failure(error, L"Failed to start archive extraction process. Win32 error " +
                                     std::to_wstring(result.system_error) + L".");
  }
  if (!result.output.empty()) {
    write_log_line(L"Process output: " + decode_process_output(result.output));
  }
  // Cancellation is checked before the exit code, so a child ended on request reports cancellation
  // rather than the code it exited with.
  if (result.failure == platform::ChildProcessFailure::cancelled) {
    error = L"Archive extraction was cancelled.";
    write_log_line(L"Process failed: " + error);
    return false;
  }
  if (result.exit_code != 0) {
    error = L"Archive extraction failed with exit code " + std::to_wstring(result.exit_code) + L".";
    write_log_line(L"Process failed: " + error);
    return false;
  }
  write_log_line(L"Process completed successfully.");
  return true;
}

std::wstring find_seven_zip() {
  const std::wstring folder = platform::executable_folder();
  if (folder.empty()) {
    return {};
  }
  for (const wchar_t* stem : {L"7z", L"7za"}) {
    std::wstring candidate = platform::join_path(folder, platform::program_file_name(stem));
    if (platform::path_exists(candidate)) {
      return candidate;
    }
  }
  return {};
}

std::wstring find_tar() { return platform::system_tar_program(); }

// The -o switch and its folder form one argument with no space between them, so "-o<destination>"
// is quoted as a whole. The -y switch answers yes to any prompt, such as one about overwriting.
std::wstring seven_zip_command_line(const std::wstring& seven_zip, const std::wstring& archive_path,
                                    const std::wstring& destination) {
  return platform::quote_program_name(seven_zip) + L" x -y " +
         platform::quote_command_line_argument(L"-o" + destination) + L" " +
         platform::quote_command_line_argument(archive_path);
}

std::wstring tar_command_line(const std::wstring& tar, const std::wstring& archive_path,
                              const std::wstring& destination) {
  return platform::quote_program_name(tar) + L" -xf " + platform::quote_command_line_argument(archive_path) +
         L" -C " + platform::quote_command_line_argument(destination);
}

// An empty result is taken as a failed decoding, and the next one is tried. Output of no bytes
// also ends at the placeholder, though run_process_capture decodes only non-empty output.
std::wstring decode_process_output(std::string_view bytes) {
  std::wstring text = platform::utf8_to_wide(bytes);
  if (text.empty()) {
    text = platform::ansi_to_wide(bytes);
  }
  if (text.empty()) {
    text = L"<failed to decode process output>";
  }
  return text;
}

bool extract_release_archive(const std::wstring& archive_path, const std::wstring& destination,
                             std::wstring& error, const platform::CancelToken* cancel) {
  std::wstring command_line;
  const std::wstring seven_zip = find_seven_zip();
  if (!seven_zip.empty()) {
    write_log_line(L"Resolved 7-Zip path: " + seven_zip);
    command_line = seven_zip_command_line(seven_zip, archive_path, destination);
  } else {
    const std::wstring tar = find_tar();
    write_log_line(L"Resolved tar path: " + tar);
    command_line = tar_command_line(tar, archive_path, destination);
  }
  std::string output;
  if (run_process_capture(command_line, error, cancel, &output)) {
    return true;
  }
  // A cancelled run keeps its message alone; the cause is looked for only when the tool failed on
  // its own.
  if (!platform::cancel_requested(cancel)) {
    error += extraction_failure_cause(output, destination);
  }
  return false;
}

}  // namespace kst
