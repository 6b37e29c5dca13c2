#pragma once

#include <string>
#include <string_view>

#include "platform/cancel_token.h"

namespace kst {

// Extracts an archive into a folder with 7-Zip when it lies beside the Hub,
// else with the system's tar, and judges the run by the tool's exit code.
// Sets error only when it returns false: the failure text, followed by the
// cause in the user's words when it is known (a full disk, access denied);
// the tool's own output goes to the log. The tool is ended when cancel asks.
bool extract_release_archive(const std::wstring& archive_path, const std::wstring& destination,
                             std::wstring& error, const platform::CancelToken* cancel = nullptr);

// Runs a command line without a window, logs everything it printed and
// returns true when it started and exited with code 0. When output is given
// it receives what the child printed.
bool run_process_capture(const std::wstring& command_line, std::wstring& error,
                         const platform::CancelToken* cancel = nullptr, std::string* output = nullptr);

// The cause of a failed extraction as a sentence to append to its message,
// judged from the tool's output and the free space left at the destination;
// empty when unknown.
std::wstring extraction_failure_cause(std::string_view tool_output, const std::wstring& destination);

// "7z" (then "7za") beside the Hub's executable, with the platform's suffix;
// empty when neither is there.
std::wstring find_seven_zip();

// The system's tar (see platform::system_tar_program).
std::wstring find_tar();

// "<7z>" x -y "-o<destination>" "<archive>"
std::wstring seven_zip_command_line(const std::wstring& seven_zip, const std::wstring& archive_path,
                                    const std::wstring& destination);

// "<tar>" -xf "<archive>" -C "<destination>"
std::wstring tar_command_line(const std::wstring& tar, const std::wstring& archive_path,
                              const std::wstring& destination);

// A child's output as text: UTF-8 (invalid bytes replaced), else the ANSI
// code page, else a fixed placeholder.
std::wstring decode_process_output(std::string_view bytes);

}  // namespace kst
