#pragma once

#include <cstddef>
#include <string_view>

// The value group that the settings file and the release manifest share,
// `((?:\\.|[^"])*)` followed by a double quote, read in one pass instead of
// by a backtracking engine.
//
// The group can take a backslash two ways (starting an escape, or as a plain
// character), so a backtracking matcher tries the ends of the value in a
// fixed order and may take exponentially long to find that none fits. The
// order it tries is this (from the value's start):
//   - a double quote behind no backslash ends every way of reading the value:
//     it is the last end tried among those met in reading order;
//   - a double quote behind an even run of backslashes (as a JSON writer
//     leaves it: the quote ends the value) is tried when it is met;
//   - a double quote behind an odd run of backslashes (escaped) is tried only
//     after everything that follows it, so these come last, the rightmost
//     first.
// find_quoted_value_end returns the end the matcher would take: the first
// quote in that order that accepts(position) approves, which is where the
// rest of the pattern fits. Linear in the length of the text.
namespace kst::platform {

template <typename Accepts>
std::size_t find_quoted_value_end(std::string_view text, std::size_t value_start, Accepts accepts) {
  std::size_t escaped_end = std::string_view::npos;  // rightmost approved quote behind an odd run
  // Only double quotes can end the value: jump from one to the next and look
  // back at the run of backslashes right before each (within the value).
  for (std::size_t quote = text.find('"', value_start); quote != std::string_view::npos;
       quote = text.find('"', quote + 1)) {
    std::size_t backslashes = 0;
    while (quote - backslashes > value_start && text[quote - backslashes - 1] == '\\') {
      ++backslashes;
    }
    if (backslashes % 2 == 1) {
      if (accepts(quote)) {
        escaped_end = quote;
      }
      continue;
    }
    if (accepts(quote)) {
      return quote;
    }
    if (backslashes == 0) {
      break;  // no way of reading the value goes past this quote
    }
  }
  return escaped_end;
}

// find_quoted_value_end where the rest of the pattern is the literal text
// `after`, which begins with the closing double quote.
inline std::size_t find_quoted_value_end_before(std::string_view text, std::size_t value_start,
                                                std::string_view after) {
  return find_quoted_value_end(text, value_start,
                               [&](std::size_t quote) { return text.substr(quote, after.size()) == after; });
}

}  // namespace kst::platform
