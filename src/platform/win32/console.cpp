/*
 * Gives console input and output on Windows, choosing for each handle between the console's
 * wide-character calls and UTF-8 bytes when the stream is a file or pipe. is_console decides this
 * by whether GetConsoleMode succeeds. catch_interrupts installs a handler that only sets a flag,
 * which interrupt_requested reads, so the running work stops on its own.
 */
#include "platform/console.h"

#include <atomic>
#include <vector>

#include "platform/text.h"
#include "platform/win32/windows_api.h"

namespace kst::platform {

namespace {

// This is atomic because the control handler runs on a thread of its own, and nothing here ever
// clears it.
std::atomic<bool> interrupted{false};

BOOL WINAPI note_interrupt(DWORD /*event*/) {
  interrupted.store(true);
  return TRUE;  // handled: the program goes on to stop its work itself
}

HANDLE handle_of(ConsoleStream stream) {
  return GetStdHandle(stream == ConsoleStream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) != 0;
}

}  // namespace

bool is_terminal(ConsoleStream stream) noexcept { return is_console(handle_of(stream)); }

bool input_is_terminal() noexcept { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

void write_console(ConsoleStream stream, std::wstring_view text) noexcept {
  try {
    const HANDLE handle = handle_of(stream);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
      return;
    }
    DWORD written = 0;
    if (is_console(handle)) {
      // A console takes UTF-16 as is, while a redirected handle gets UTF-8 bytes.
      WriteConsoleW(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
      return;
    }
    const std::string bytes = wide_to_utf8(text);
    WriteFile(handle, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  } catch (...) {
    // Nothing more can be said when even the console fails.
  }
}

bool read_console_line(std::wstring& line) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  line.clear();
  if (is_console(input)) {
    std::vector<wchar_t> buffer(1024);
    DWORD count = 0;
    if (!ReadConsoleW(input, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) ||
        count == 0) {
      return false;
    }
    line.assign(buffer.data(), count);
  } else {
    std::string bytes;
    char c = 0;
    DWORD count = 0;
    bool any = false;
    // Reads one byte at a time so that nothing after the newline is used up; at end of input a
    // partial last line is still returned.
    while (ReadFile(input, &c, 1, &count, nullptr) && count == 1) {
      any = true;
      if (c == '\n') {
        break;
      }
      bytes.push_back(c);
    }
    if (!any) {
      return false;
    }
    line = utf8_to_wide(bytes);
  }
  // Strips the CR LF that ends a console line, and a CR that comes before a piped LF.
  while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r')) {
    line.pop_back();
  }
  return true;
}

void catch_interrupts() noexcept { SetConsoleCtrlHandler(note_interrupt, TRUE); }

bool interrupt_requested() noexcept { return interrupted.load(); }

}  // namespace kst::platform
