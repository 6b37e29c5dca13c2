/*
 * Splits a command line into separate arguments. take_program_name reads the first token with no
 * escape handling. The rest of the line is then scanned once: quoted tracks whether blanks still
 * separate arguments, and runs of backslashes are counted to decide what a following quote means.
 */
#include "platform/child_process.h"

namespace kst::platform {

namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program name: up to the closing quote when quoted, else up to a blank.
std::size_t take_program_name(std::wstring_view line, std::wstring& name) {
  std::size_t i = 0;
  if (i < line.size() && line[i] == L'"') {
    ++i;
    while (i < line.size() && line[i] != L'"') {
      name.push_back(line[i++]);
    }
    if (i < line.size()) {
      ++i;  // the closing quote
    }
    return i;
  }
  while (i < line.size() && !is_blank(line[i])) {
    name.push_back(line[i++]);
  }
  return i;
}

}  // namespace

std::vector<std::wstring> split_command_line(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  if (line.empty()) {
    return arguments;
  }
  std::wstring current;
  std::size_t i = take_program_name(line, current);
  // The program name is always the first argument, even when it is empty, as for a line that
  // starts with a blank.
  arguments.push_back(current);

  current.clear();
  bool in_argument = false;
  bool quoted = false;
  while (i < line.size()) {
    const wchar_t c = line[i];
    if (!quoted && is_blank(c)) {
      if (in_argument) {
        arguments.push_back(current);
        current.clear();
        in_argument = false;
      }
      ++i;
      continue;
    }
    in_argument = true;
    // A run of n backslashes is literal unless a quote follows; then n/2 remain. An odd n also
    // makes that quote literal, so three backslashes and a quote give one backslash and a quote.
    // With an even n the quote is left for the next pass, which toggles quoting.
    if (c == L'\\') {
      std::size_t count = 0;
      while (i < line.size() && line[i] == L'\\') {
        ++count;
        ++i;
      }
      if (i < line.size() && line[i] == L'"') {
        current.append(count / 2, L'\\');
        if (count % 2 == 1) {
          current.push_back(L'"');
          ++i;
        }
      } else {
        current.append(count, L'\\');
      }
      continue;
    }
    if (c == L'"') {
      // Inside a quoted run, two quotes in a row give one literal quote and keep the run open.
      if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
        current.push_back(L'"');
        i += 2;
        continue;
      }
      quoted = !quoted;
      ++i;
      continue;
    }
    current.push_back(c);
    ++i;
  }
  // An argument made only of quotes, such as "", still counts, because in_argument was set when
  // the quote was seen.
  if (in_argument) {
    arguments.push_back(current);
  }
  return arguments;
}

}  // namespace kst::platform
