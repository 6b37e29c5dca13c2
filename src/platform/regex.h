#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The Hub's regular expressions: ECMAScript grammar, case-sensitive, on byte
// text (char) or wide text (wchar_t). Backed by Boost.Regex, whose matcher does
// not recurse per character, so long inputs cannot exhaust the stack. It is
// kept for short line patterns; the readers of long or hostile text use
// linear scanners instead.
// Nothing here throws: a pattern that fails to compile never matches, and an
// error while matching (the engine gives up on a match it finds too complex)
// is reported as an error, never as "no match".
namespace kst {

template <typename CharT>
struct RegexGroup {
  bool matched = false;
  std::basic_string<CharT> text;
};

template <typename CharT>
struct RegexMatch {
  bool found = false;
  bool error = false;                     // the engine gave up: nothing is known about a match
  std::size_t position = 0;               // offset of the whole match in the searched text
  std::size_t length = 0;                 // length of the whole match
  std::vector<RegexGroup<CharT>> groups;  // [0] is the whole match

  bool matched(std::size_t group) const { return group < groups.size() && groups[group].matched; }
  std::basic_string<CharT> text(std::size_t group) const {
    return matched(group) ? groups[group].text : std::basic_string<CharT>();
  }
};

template <typename CharT>
class BasicRegex {
 public:
  explicit BasicRegex(std::basic_string_view<CharT> pattern) noexcept;
  ~BasicRegex();
  BasicRegex(BasicRegex&& other) noexcept;
  BasicRegex& operator=(BasicRegex&& other) noexcept;
  BasicRegex(const BasicRegex&) = delete;
  BasicRegex& operator=(const BasicRegex&) = delete;

  bool valid() const noexcept;

  // Leftmost match in text at or after start ("^" and look-behind still see the
  // characters before start).
  RegexMatch<CharT> search(std::basic_string_view<CharT> text, std::size_t start = 0) const noexcept;

  // Successive non-overlapping matches, left to right. error: the engine gave
  // up before the end of the text (the matches found before it are kept).
  struct Matches {
    std::vector<RegexMatch<CharT>> matches;
    bool error = false;
  };
  Matches search_all(std::basic_string_view<CharT> text) const noexcept;

  // A match of the whole text.
  RegexMatch<CharT> full_match(std::basic_string_view<CharT> text) const noexcept;

 private:
  struct Compiled;
  std::unique_ptr<Compiled> compiled_;
};

using Regex = BasicRegex<char>;
using WRegex = BasicRegex<wchar_t>;

// The pattern handed to the engine: ECMAScript meanings the engine's own
// dialect spells differently are written out ("." stops only at line
// terminators, "\d" is ASCII digits, "$" is the end of the input).
std::string translate_ecmascript_pattern(std::string_view pattern);
std::wstring translate_ecmascript_pattern(std::wstring_view pattern);

extern template class BasicRegex<char>;
extern template class BasicRegex<wchar_t>;

}  // namespace kst
