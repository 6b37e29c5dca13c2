#include "platform/detached_process.h"

namespace kst::platform {

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> split_command_line(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  std::size_t i = 0;
  if (line.empty()) {
    return arguments;
  }

  // The program name: no escapes at all, so a path ending in a backslash
  // still ends at its closing quote.
  std::wstring program;
  if (line[0] == L'"') {
    ++i;
    while (i < line.size() && line[i] != L'"') {
      program.push_back(line[i++]);
    }
    if (i < line.size()) {
      ++i;  // the closing quote
    }
  } else {
    while (i < line.size() && !is_blank(line[i])) {
      program.push_back(line[i++]);
    }
  }
  arguments.push_back(std::move(program));
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }

  std::wstring argument;
  bool in_argument = false;
  int quotes = 0;           // quote state: odd while inside a quoted run
  std::size_t slashes = 0;  // backslashes just copied
  while (i < line.size()) {
    const wchar_t c = line[i];
    if (is_blank(c) && quotes == 0) {
      arguments.push_back(std::move(argument));
      argument.clear();
      in_argument = false;
      while (i < line.size() && is_blank(line[i])) {
        ++i;
      }
      slashes = 0;
      continue;
    }
    in_argument = true;
    if (c == L'\\') {
      argument.push_back(c);
      ++slashes;
      ++i;
      continue;
    }
    if (c == L'"') {
      if (slashes % 2 == 0) {
        // 2n backslashes: n remain, the quote switches the quoted run.
        argument.resize(argument.size() - slashes / 2);
        ++quotes;
      } else {
        // 2n+1 backslashes: n remain, followed by a literal quote.
        argument.resize(argument.size() - slashes / 2 - 1);
        argument.push_back(L'"');
      }
      ++i;
      slashes = 0;
      // A run of further quotes: every third one is a literal quote.
      while (i < line.size() && line[i] == L'"') {
        if (++quotes == 3) {
          argument.push_back(L'"');
          quotes = 0;
        }
        ++i;
      }
      if (quotes == 2) {
        quotes = 0;
      }
      continue;
    }
    argument.push_back(c);
    slashes = 0;
    ++i;
  }
  if (in_argument) {
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace kst::platform
