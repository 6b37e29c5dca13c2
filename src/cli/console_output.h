#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "install/release_install_progress.h"
#include "platform/cancel_token.h"

// What kestrune-hub says at a terminal or into a pipe: plain lines, tables,
// JSON arrays, the install's progress and a y/N question; and Ctrl+C.
namespace kst {

// Standard output and standard error, UTF-8 (text in a Windows console).
void print(std::wstring_view text);
void print_error(std::wstring_view text);

// Text from outside (a feed, a file) made safe to show at a terminal: each
// control character (C0, DEL, C1) is written as \xHH, so that nothing it
// holds can move the cursor, change colours or retitle the window.
std::wstring terminal_text(std::wstring_view text);

// Rows of columns, each as wide as its widest cell; each cell's control
// characters are shown escaped (terminal_text).
std::wstring table(const std::vector<std::vector<std::wstring>>& rows);

// A JSON array of objects, one object a line; and a JSON boolean.
std::wstring json_array(const std::vector<std::wstring>& objects);
std::wstring json_bool(bool value);
// A JSON string literal of the text, quotes included: the escapes JSON
// requires, everything else as it is (the document is written as UTF-8).
std::wstring json_string(std::wstring_view text);
// json_string, or null for an empty text (a value the entry does not have).
std::wstring json_string_or_null(std::wstring_view text);

// A yes from the person at the terminal; never from a pipe or a file.
bool confirmed(const std::wstring& question, bool yes_given);

// Ctrl+C, watched while a request or an install runs: it triggers the cancel
// token, which stops the work the way the dialog's Cancel does.
class InterruptWatch {
 public:
  explicit InterruptWatch(std::shared_ptr<platform::CancelToken> token);
  ~InterruptWatch();
  InterruptWatch(const InterruptWatch&) = delete;
  InterruptWatch& operator=(const InterruptWatch&) = delete;

 private:
  void watch();

  std::shared_ptr<platform::CancelToken> token_;
  // The watch sleeps between looks at the interrupt; its end wakes it, so
  // that a command ends as soon as its work does.
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// The install's progress: one line redrawn on a terminal; else one line per
// stage and per ten percent, for logs; nothing when quiet.
class ProgressPrinter {
 public:
  explicit ProgressPrinter(bool quiet);

  void report(const ReleaseInstallProgress& progress);
  // Ends the redrawn line.
  void finish();

 private:
  bool quiet_;
  bool terminal_;
  std::size_t drawn_width_ = 0;
  std::wstring stage_;
  int decile_ = -1;
};

}  // namespace kst
