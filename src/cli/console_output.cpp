/*
 * Turns the commands' results into text: escaping for terminals and JSON, aligned tables, a y/N
 * prompt, and two helpers for long installs. InterruptWatch runs a thread for its whole life that
 * polls for Ctrl+C and trips the shared cancel token. ProgressPrinter remembers what it last drew,
 * so it can redraw one line at a terminal or thin the lines for a log.
 */
#include "cli/console_output.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/console.h"
#include "platform/text.h"

namespace kst {

using platform::ConsoleStream;

void print(std::wstring_view text) { platform::write_console(ConsoleStream::output, text); }
void print_error(std::wstring_view text) { platform::write_console(ConsoleStream::error, text); }

std::wstring terminal_text(std::wstring_view text) {
  static constexpr wchar_t kHex[] = L"0123456789abcdef";
  std::wstring shown;
  shown.reserve(text.size());
  for (const wchar_t c : text) {
    // C0 is below space, and DEL and C1 run from 0x7F to 0x9F. Tab and line end are escaped too,
    // so a cell stays on one line; an escape character (0x1B) comes out as \x1b.
    if (c < L' ' || (c >= L'\x7F' && c <= L'\x9F')) {
      const unsigned code = static_cast<unsigned>(c) & 0xFFU;
      shown += L"\\x";
      shown += kHex[code >> 4];
      shown += kHex[code & 0xFU];
    } else {
      shown += c;
    }
  }
  return shown;
}

std::wstring table(const std::vector<std::vector<std::wstring>>& rows) {
  std::vector<std::vector<std::wstring>> shown;
  shown.reserve(rows.size());
  for (const auto& row : rows) {
    std::vector<std::wstring>& cells = shown.emplace_back();
    for (const std::wstring& cell : row) {
      cells.push_back(terminal_text(cell));
    }
  }
  std::vector<std::size_t> widths;
  for (const auto& row : shown) {
    widths.resize(std::max(widths.size(), row.size()));
    for (std::size_t column = 0; column < row.size(); ++column) {
      widths[column] = std::max(widths[column], row[column].size());
    }
  }
  std::wstring text;
  for (const auto& row : shown) {
    for (std::size_t column = 0; column < row.size(); ++column) {
      text += row[column];
      if (column + 1 < row.size()) {
        // Columns sit two spaces apart and are measured on the escaped text, and the last cell of
        // a row gets no padding. With "VERSION" and "4.2" in one column, "4.2" is followed by 7 -
        // 3 + 2 = 6 spaces.
        text.append(widths[column] - row[column].size() + 2, L' ');
      }
    }
    text += L"\n";
  }
  return text;
}

std::wstring json_array(const std::vector<std::wstring>& objects) {
  if (objects.empty()) {
    return L"[]\n";
  }
  std::wstring text = L"[\n";
  for (std::size_t i = 0; i < objects.size(); ++i) {
    text += L"  " + objects[i] + (i + 1 < objects.size() ? L",\n" : L"\n");
  }
  return text + L"]\n";
}

std::wstring json_bool(bool value) { return value ? L"true" : L"false"; }

std::wstring json_string(std::wstring_view text) {
  std::wstring quoted = L"\"";
  for (const wchar_t c : text) {
    switch (c) {
      case L'"':
        quoted += L"\\\"";
        break;
      case L'\\':
        quoted += L"\\\\";
        break;
      case L'\n':
        quoted += L"\\n";
        break;
      case L'\r':
        quoted += L"\\r";
        break;
      case L'\t':
        quoted += L"\\t";
        break;
      default:
        if (static_cast<unsigned long>(c) < 0x20) {
          wchar_t escaped[8] = {};
          static constexpr wchar_t kHex[] = L"0123456789abcdef";
          escaped[0] = L'\\';
          escaped[1] = L'u';
          escaped[2] = L'0';
          escaped[3] = L'0';
          escaped[4] = kHex[(c >> 4) & 0xF];
          escaped[5] = kHex[c & 0xF];
          quoted += escaped;
        } else {
          quoted.push_back(c);
        }
    }
  }
  quoted += L"\"";
  return quoted;
}

std::wstring json_string_or_null(std::wstring_view text) {
  return text.empty() ? std::wstring(L"null") : json_string(text);
}

bool confirmed(const std::wstring& question, bool yes_given) {
  if (yes_given) {
    return true;
  }
  // Without a terminal on standard input nothing is asked and the answer is no, so a script must
  // give --yes. The question goes to standard error to keep standard output for results.
  if (!platform::input_is_terminal()) {
    return false;
  }
  print_error(question + L" [y/N] ");
  std::wstring answer;
  if (!platform::read_console_line(answer)) {
    return false;
  }
  // Case is ignored, so "Y" and "YES" count; an empty line, end of input or any other word is a
  // no.
  answer = platform::lowercase_text(answer);
  return answer == L"y" || answer == L"yes";
}

// thread_ is the last member, so the token, mutex, condition variable and stop_ exist before the
// thread starts using them.
InterruptWatch::InterruptWatch(std::shared_ptr<platform::CancelToken> token)
    : token_(std::move(token)), thread_([this] { watch(); }) {}

InterruptWatch::~InterruptWatch() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  // Joining here stops the thread from outliving the mutex it waits on.
  thread_.join();
}

void InterruptWatch::watch() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stop_) {
    if (platform::interrupt_requested()) {
      token_->request();
      return;
    }
    // Ctrl+C only sets a flag (a signal handler can do no more), so it is
    // looked at a few times a second.
    wake_.wait_for(lock, std::chrono::milliseconds(50), [this] { return stop_; });
  }
}

ProgressPrinter::ProgressPrinter(bool quiet)
    : quiet_(quiet), terminal_(platform::is_terminal(ConsoleStream::output)) {}

void ProgressPrinter::report(const ReleaseInstallProgress& progress) {
  if (quiet_) {
    return;
  }
  std::wstring line = progress.status_text;
  if (!progress.text_has_percent && !progress.indeterminate) {
    line += L" " + std::to_wstring(progress.percent) + L"%";
  }
  if (terminal_) {
    std::wstring redraw = L"\r" + line;
    // Spaces cover what a longer earlier line left: after a 30-character line, a 25-character one
    // is followed by 5.
    if (line.size() < drawn_width_) {
      redraw.append(drawn_width_ - line.size(), L' ');
    }
    drawn_width_ = line.size();
    print(redraw);
    return;
  }
  // For a log, the stage is the status text up to and including its first "...". A line is written
  // when the stage changes or the percent enters a higher ten, so 5%, 12% and 19% give lines at 5
  // and 12 only. Indeterminate progress counts as -1, so it prints only on a new stage.
  const std::wstring stage = progress.status_text.substr(0, progress.status_text.find(L"...") + 3);
  const int decile = progress.indeterminate ? -1 : progress.percent / 10;
  if (stage != stage_ || decile > decile_) {
    print(line + L"\n");
    stage_ = stage;
    decile_ = decile;
  }
}

void ProgressPrinter::finish() {
  if (terminal_ && drawn_width_ > 0) {
    print(L"\n");
    drawn_width_ = 0;
  }
}

}  // namespace kst
