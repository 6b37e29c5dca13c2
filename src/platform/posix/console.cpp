/*
 * Console input and output through the C and C++ standard streams, converting between UTF-8 bytes
 * and wide text, plus a flag that SIGINT or SIGTERM sets once catch_interrupts has installed its
 * handler, for interrupt_requested to poll.
 */
#include "platform/console.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <iostream>

#include "platform/text.h"

namespace kst::platform {

namespace {

// Set from the signal handler and never cleared, so one interrupt is reported on every later call.
std::atomic<bool> interrupted{false};

void note_interrupt(int /*signal*/) { interrupted.store(true); }

}  // namespace

bool is_terminal(ConsoleStream stream) noexcept {
  return isatty(stream == ConsoleStream::output ? STDOUT_FILENO : STDERR_FILENO) == 1;
}

bool input_is_terminal() noexcept { return isatty(STDIN_FILENO) == 1; }

void write_console(ConsoleStream stream, std::wstring_view text) noexcept {
  try {
    const std::string bytes = wide_to_utf8(text);
    FILE* file = stream == ConsoleStream::output ? stdout : stderr;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fflush(file);
  } catch (...) {
    // Nothing more can be said when even the console fails.
  }
}

bool read_console_line(std::wstring& line) {
  std::string bytes;
  if (!std::getline(std::cin, bytes)) {
    return false;
  }
  // A line ending in CR LF keeps no trailing carriage return.
  if (!bytes.empty() && bytes.back() == '\r') {
    bytes.pop_back();
  }
  line = utf8_to_wide(bytes);
  return true;
}

void catch_interrupts() noexcept {
  struct sigaction action = {};
  action.sa_handler = note_interrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

bool interrupt_requested() noexcept { return interrupted.load(); }

}  // namespace kst::platform
