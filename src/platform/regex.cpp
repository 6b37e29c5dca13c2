/*
 * Compiles ECMAScript patterns with Boost.Regex after rewriting the constructs whose meaning
 * differs in Boost's dialect, and runs searches that report engine failures apart from "no match".
 * translate rewrites the pattern once in the constructor; search, search_all and full_match then
 * use the compiled engine and turn Boost's results into RegexMatch values with offsets from the
 * start of the text. A pattern that does not compile leaves compiled_ null, and every later call
 * then reports not found.
 */
#include "platform/regex.h"

#define BOOST_REGEX_STANDALONE
#define BOOST_REGEX_USE_CPP_LOCALE
#include <boost/regex.hpp>

namespace kst {

namespace {

// An empty view may carry no pointer at all; the engine wants a real one.
template <typename CharT>
const CharT* data_of(std::basic_string_view<CharT> text) {
  static const CharT empty[1] = {};
  return text.data() != nullptr ? text.data() : empty;
}

template <typename CharT>
std::basic_string<CharT> widen(std::string_view ascii) {
  return std::basic_string<CharT>(ascii.begin(), ascii.end());
}

template <typename CharT>
std::basic_string<CharT> any_but_line_terminator() {
  if constexpr (sizeof(CharT) == 1) {
    return widen<CharT>("[^\\n\\r]");
  } else {
    // Wide text also stops at the Unicode line and paragraph separators, which ECMAScript counts
    // as line terminators; byte text has only \n and \r.
    return widen<CharT>("[^\\n\\r\\x{2028}\\x{2029}]");
  }
}

template <typename CharT>
std::basic_string<CharT> translate(std::basic_string_view<CharT> pattern) {
  std::basic_string<CharT> out;
  out.reserve(pattern.size() + 16);
  bool in_class = false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const CharT c = pattern[i];
    // An escape is copied as a pair, so an escaped bracket or dot is never rewritten; only \d
    // changes, to a range that stays valid inside a class, e.g. [\d_] becomes [0-9_]. A lone
    // trailing backslash is copied as an ordinary character.
    if (c == CharT('\\') && i + 1 < pattern.size()) {
      const CharT next = pattern[++i];
      if (next == CharT('d')) {
        out += in_class ? widen<CharT>("0-9") : widen<CharT>("[0-9]");
      } else {
        out += c;
        out += next;
      }
      continue;
    }
    if (in_class) {
      if (c == CharT(']')) {
        in_class = false;
      }
      out += c;
      continue;
    }
    if (c == CharT('[')) {
      in_class = true;
      out += c;
      // A "^" right after "[" negates; it is copied before looking for "]".
      if (i + 1 < pattern.size() && pattern[i + 1] == CharT('^')) {
        out += pattern[++i];
      }
    } else if (c == CharT('.')) {
      out += any_but_line_terminator<CharT>();
    } else if (c == CharT('$')) {
      // A negative lookahead for any character matches only at the very end, so a$ does not match
      // "a" followed by a newline.
      out += widen<CharT>("(?![\\s\\S])");
    } else {
      out += c;
    }
  }
  return out;
}

constexpr auto kSyntax =
    boost::regex_constants::ECMAScript | boost::regex_constants::no_mod_s | boost::regex_constants::no_mod_m;

template <typename CharT>
RegexMatch<CharT> to_match(const boost::match_results<const CharT*>& results, const CharT* base) {
  RegexMatch<CharT> match;
  match.found = true;
  // Offsets count from base, the true start of the text, not from where the search began.
  match.position = static_cast<std::size_t>(results[0].first - base);
  match.length = static_cast<std::size_t>(results[0].length());
  match.groups.resize(results.size());
  for (std::size_t i = 0; i < results.size(); ++i) {
    match.groups[i].matched = results[i].matched;
    if (results[i].matched) {
      match.groups[i].text.assign(results[i].first, results[i].second);
    }
  }
  return match;
}

}  // namespace

std::string translate_ecmascript_pattern(std::string_view pattern) { return translate(pattern); }

std::wstring translate_ecmascript_pattern(std::wstring_view pattern) { return translate(pattern); }

template <typename CharT>
struct BasicRegex<CharT>::Compiled {
  boost::basic_regex<CharT> engine;
};

template <typename CharT>
BasicRegex<CharT>::BasicRegex(std::basic_string_view<CharT> pattern) noexcept {
  try {
    auto compiled = std::make_unique<Compiled>();
    // Any exception from translating or compiling leaves compiled_ empty, which valid() reports
    // and which makes every search return not found.
    compiled->engine.assign(translate(pattern), kSyntax);
    compiled_ = std::move(compiled);
  } catch (...) {
    compiled_.reset();
  }
}

template <typename CharT>
BasicRegex<CharT>::~BasicRegex() = default;
template <typename CharT>
BasicRegex<CharT>::BasicRegex(BasicRegex&& other) noexcept = default;
template <typename CharT>
BasicRegex<CharT>& BasicRegex<CharT>::operator=(BasicRegex&& other) noexcept = default;

template <typename CharT>
bool BasicRegex<CharT>::valid() const noexcept {
  return compiled_ != nullptr;
}

template <typename CharT>
RegexMatch<CharT> BasicRegex<CharT>::search(std::basic_string_view<CharT> text,
                                            std::size_t start) const noexcept {
  // start may equal the size so that an empty match at the very end can still be found.
  if (!compiled_ || start > text.size()) {
    return {};
  }
  try {
    const CharT* base = data_of(text);
    const CharT* end = base + text.size();
    boost::match_results<const CharT*> results;
    // Passing the true start of the text as the base keeps "^" and
    // look-behind anchored to it when the search begins further on.
    if (boost::regex_search(base + start, end, results, compiled_->engine,
                            boost::regex_constants::match_default, base)) {
      return to_match(results, base);
    }
  } catch (...) {
    RegexMatch<CharT> failed;
    failed.error = true;
    return failed;
  }
  return {};
}

template <typename CharT>
typename BasicRegex<CharT>::Matches BasicRegex<CharT>::search_all(
    std::basic_string_view<CharT> text) const noexcept {
  Matches all;
  try {
    std::size_t start = 0;
    while (start <= text.size()) {
      RegexMatch<CharT> match = search(text, start);
      if (match.error) {
        all.error = true;
        break;
      }
      if (!match.found) {
        break;
      }
      // An empty match would be found again at the same place: step past it.
      start = match.position + (match.length == 0 ? 1 : match.length);
      all.matches.push_back(std::move(match));
    }
  } catch (...) {
    all.error = true;  // no room for one more match
  }
  return all;
}

template <typename CharT>
RegexMatch<CharT> BasicRegex<CharT>::full_match(std::basic_string_view<CharT> text) const noexcept {
  if (!compiled_) {
    return {};
  }
  try {
    const CharT* base = data_of(text);
    boost::match_results<const CharT*> results;
    // regex_match succeeds only when the pattern covers the whole range.
    if (boost::regex_match(base, base + text.size(), results, compiled_->engine)) {
      return to_match(results, base);
    }
  } catch (...) {
    RegexMatch<CharT> failed;
    failed.error = true;
    return failed;
  }
  return {};
}

// These explicit instantiations provide the bodies that the header's extern declarations promise,
// so code using the header compiles none of the Boost code.
template class BasicRegex<char>;
template class BasicRegex<wchar_t>;

}  // namespace kst
