#include "platform/command_line.h"

namespace kst::platform {

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

bool needs_quotes(std::wstring_view argument) {
  return argument.empty() || argument.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

// The program name: no escapes at all, so a path ending in a backslash still
// ends at its closing quote. Returns the index after the name and its blanks.
std::size_t read_program_name(std::wstring_view line, std::wstring& program) {
  std::size_t i = 0;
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
  while (i < line.size() && is_blank(line[i])) {
    ++i;
  }
  return i;
}

}  // namespace

std::wstring quote_program_name(std::wstring_view program) {
  std::wstring quoted = L"\"";
  quoted += program;
  quoted += L'"';
  return quoted;
}

std::wstring quote_command_line_argument(std::wstring_view argument) {
  std::wstring quoted = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++slashes;
    } else if (c == L'"') {
      // The backslashes before a quote are doubled and the quote escaped.
      quoted.append(slashes + 1, L'\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    quoted.push_back(c);
  }
  // Backslashes before the closing quote would escape it (D:\ would be read as
  // D:" and swallow the rest): doubled, they read as themselves.
  quoted.append(slashes, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

std::wstring join_command_line(const std::vector<std::wstring>& arguments) {
  std::wstring line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (i == 0) {
      line += quote_program_name(arguments[0]);
      continue;
    }
    line += L' ';
    line += needs_quotes(arguments[i]) ? quote_command_line_argument(arguments[i]) : arguments[i];
  }
  return line;
}

std::vector<std::wstring> split_command_line(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  if (line.empty()) {
    return arguments;
  }
  std::wstring program;
  std::size_t i = read_program_name(line, program);
  arguments.push_back(std::move(program));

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
