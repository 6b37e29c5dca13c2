#pragma once

#include <string>
#include <string_view>

// The console of a command-line program: its two output streams, its input,
// and Ctrl+C.
namespace kst::platform {

enum class ConsoleStream { output, error };

// Whether the stream (or standard input) is a terminal a person watches,
// rather than a pipe or a file.
bool is_terminal(ConsoleStream stream) noexcept;
bool input_is_terminal() noexcept;

// Writes the text as UTF-8; to a Windows console as UTF-16, which shows
// every character whatever the console's code page.
void write_console(ConsoleStream stream, std::wstring_view text) noexcept;

// One line of standard input without its line end; false at its end.
bool read_console_line(std::wstring& line);

// From now on Ctrl+C (and Ctrl+Break or a closed console window on Windows)
// no longer ends the program: it only sets what interrupt_requested() reads,
// so that the program can stop its work its own way.
void catch_interrupts() noexcept;
bool interrupt_requested() noexcept;

}  // namespace kst::platform
