// The Hub's regular expressions must behave as ECMAScript says. std::regex is
// the reference on short inputs; on long ones it overflows the stack, which is
// why the Hub uses its own adapter.
#include "platform/regex.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace kst {
namespace {

enum class Use { search, search_all, full_match };

template <typename CharT>
struct PatternCase {
  const char* name;
  std::basic_string<CharT> pattern;
  Use use;
  std::vector<std::basic_string<CharT>> tokens;  // pieces of the generated inputs
  std::vector<std::basic_string<CharT>> seeds;   // matching texts that inputs mutate
};

// Random runs of tokens, or seeds joined and then mutated a few times, so that
// both matches and near misses are frequent.
template <typename CharT>
std::basic_string<CharT> random_input(const PatternCase<CharT>& c, std::mt19937& random) {
  auto below = [&random](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  std::basic_string<CharT> text;
  if (c.seeds.empty() || below(4) == 0) {
    for (std::size_t i = below(15); i > 0; --i) {
      text += c.tokens[below(c.tokens.size())];
    }
    return text;
  }
  text = c.seeds[below(c.seeds.size())];
  if (below(3) == 0) {
    text += c.tokens[below(c.tokens.size())] + c.seeds[below(c.seeds.size())];
  }
  for (std::size_t mutations = below(4); mutations > 0; --mutations) {
    const std::size_t at = below(text.size() + 1);
    switch (below(3)) {
      case 0:
        text.insert(at, c.tokens[below(c.tokens.size())]);
        break;
      case 1:
        if (at < text.size()) {
          text.erase(at, 1 + below(3));
        }
        break;
      default:
        if (at < text.size()) {
          text.replace(at, 1, c.tokens[below(c.tokens.size())]);
        }
        break;
    }
  }
  return text;
}

template <typename CharT>
void expect_same_match(const std::match_results<typename std::basic_string<CharT>::const_iterator>& expected,
                       bool expected_found, const RegexMatch<CharT>& actual,
                       const std::basic_string<CharT>& text, const char* name) {
  ASSERT_EQ(expected_found, actual.found) << name;
  if (!expected_found) {
    return;
  }
  ASSERT_EQ(static_cast<std::size_t>(expected.position(0)), actual.position) << name;
  ASSERT_EQ(static_cast<std::size_t>(expected.length(0)), actual.length) << name;
  ASSERT_EQ(expected.size(), actual.groups.size()) << name;
  for (std::size_t g = 0; g < expected.size(); ++g) {
    ASSERT_EQ(expected[g].matched, actual.matched(g)) << name << " group " << g;
    ASSERT_TRUE(expected[g].str() == actual.text(g)) << name << " group " << g;
  }
  (void)text;
}

template <typename CharT>
void compare_with_std_regex(const PatternCase<CharT>& c, int inputs) {
  using String = std::basic_string<CharT>;
  const std::basic_regex<CharT> reference(c.pattern, std::regex_constants::ECMAScript);
  const BasicRegex<CharT> adapter(c.pattern);
  ASSERT_TRUE(adapter.valid()) << c.name;
  std::mt19937 random(20261212);
  int inputs_with_a_match = 0;
  for (int i = 0; i < inputs; ++i) {
    const String text = random_input(c, random);
    std::match_results<typename String::const_iterator> expected;
    switch (c.use) {
      case Use::search: {
        const bool found = std::regex_search(text, expected, reference);
        inputs_with_a_match += found ? 1 : 0;
        expect_same_match(expected, found, adapter.search(text), text, c.name);
        break;
      }
      case Use::full_match: {
        const bool found = std::regex_match(text, expected, reference);
        inputs_with_a_match += found ? 1 : 0;
        expect_same_match(expected, found, adapter.full_match(text), text, c.name);
        break;
      }
      case Use::search_all: {
        const auto all = adapter.search_all(text);
        ASSERT_FALSE(all.error) << c.name;
        const std::vector<RegexMatch<CharT>>& actual = all.matches;
        std::size_t index = 0;
        for (std::regex_iterator<typename String::const_iterator> it(text.begin(), text.end(), reference),
             end;
             it != end; ++it, ++index) {
          ASSERT_LT(index, actual.size()) << c.name;
          expect_same_match(*it, true, actual[index], text, c.name);
        }
        ASSERT_EQ(index, actual.size()) << c.name;
        inputs_with_a_match += index > 0 ? 1 : 0;
        break;
      }
    }
    if (::testing::Test::HasFatalFailure()) {
      return;
    }
  }
  // The generated inputs must exercise both outcomes to prove anything.
  EXPECT_GT(inputs_with_a_match, inputs / 50) << c.name;
  EXPECT_LT(inputs_with_a_match, inputs) << c.name;
}

constexpr int kInputsPerPattern = 4000;

// Every fixed pattern of the Hub, with the pieces its inputs are made of.
std::vector<PatternCase<char>> byte_patterns() {
  const std::vector<std::string> settings_tokens = {"{\"name\":\"",
                                                    "\",\"project_root_path\":\"",
                                                    "\",\"expected_engine_version\":\"",
                                                    "{\"display_name\":\"",
                                                    "\",\"editor_exe_path\":\"",
                                                    "\",\"engine_version\":\"",
                                                    "\"}",
                                                    "\"",
                                                    "\\",
                                                    "a",
                                                    "\n",
                                                    "\r",
                                                    "\f",
                                                    " ",
                                                    ",",
                                                    "}"};
  const std::vector<std::string> settings_seeds = {
      R"re({"name":"Demo","project_root_path":"C:\\Games\\Demo","expected_engine_version":"4.3"})re",
      R"re({"name":"a \"q\" b","project_root_path":"","expected_engine_version":""})re",
      R"re({"display_name":"Kestrune 4.3","editor_exe_path":"D:\\k\\kestrune.editor.exe","engine_version":"4.3"})re",
      R"re({"display_name":"x\\","editor_exe_path":"\t","engine_version":""})re"};
  const std::vector<std::string> source_tokens = {"major", "minor", "patch", "status", "=",  " ",  "\t",
                                                  "4",     "12",    "\"",    "beta",   "\f", "\r", "x"};
  const std::vector<std::string> source_seeds = {"major = 4",         "minor=3",           "patch =\t12",
                                                 "status = \"beta\"", "  major  =  7 # x", "status=\"rc 1\""};
  const std::vector<std::string> channel_tokens = {"\"releases\":",
                                                   "\"pre_releases\":",
                                                   "\"archive\":",
                                                   "[",
                                                   "]",
                                                   "{",
                                                   "}",
                                                   "\n",
                                                   "\r",
                                                   " ",
                                                   "a",
                                                   "\f",
                                                   "\""};
  const std::vector<std::string> channel_seeds = {
      R"re({"releases":[{"version":"4.3"}],"pre_releases":[],"archive":[{"a":1},{"b":2}]})re",
      "{\"releases\":\n[\n{\"version\":\"1\"}\n],\"archive\": [ ]}"};
  return {
      {"settings project",
       R"re(\{"name":"((?:\\.|[^"])*)","project_root_path":"((?:\\.|[^"])*)","expected_engine_version":"((?:\\.|[^"])*)"\})re",
       Use::search_all, settings_tokens, settings_seeds},
      {"settings engine",
       R"re(\{"display_name":"((?:\\.|[^"])*)","editor_exe_path":"((?:\\.|[^"])*)","engine_version":"((?:\\.|[^"])*)"\})re",
       Use::search_all, settings_tokens, settings_seeds},
      {"project name line",
       "config/name=(.+)",
       Use::full_match,
       {"config/name=", "\"", "a", " ", "\r", "\f", "\n", "="},
       {"config/name=\"Demo\"", "config/name=x", "config/name=\"\""}},
      {"project features line",
       R"re(config/features=PackedStringArray\((.+)\))re",
       Use::full_match,
       {"config/features=PackedStringArray(", ")", "\"", "4.3", ",", " ", "a", "\f", "\r"},
       {"config/features=PackedStringArray(\"4.3\", \"Forward Plus\")",
        "config/features=PackedStringArray(x)"}},
      {"feature tag",
       R"re("([^"]+)")re",
       Use::search_all,
       {"\"", "a", "4.3", " ", "\n", ","},
       {"\"4.3\", \"Forward Plus\"", "\"a\"\"b\""}},
      {"projects.cfg section",
       R"re(^\[(.+)\]\s*$)re",
       Use::full_match,
       {"[", "]", " ", "\t", "C:/x", "\f", "\v", "\r", ";", "\n"},
       {"[C:/Games/demo]", "[C:/Games/demo]  \t", "[/home/a b/c]", "[x] ; note"}},
      {"source major", R"re(major\s*=\s*(\d+))re", Use::search, source_tokens, source_seeds},
      {"source minor", R"re(minor\s*=\s*(\d+))re", Use::search, source_tokens, source_seeds},
      {"source patch", R"re(patch\s*=\s*(\d+))re", Use::search, source_tokens, source_seeds},
      {"source status", R"re(status\s*=\s*"([^"]+)")re", Use::search, source_tokens, source_seeds},
      {"channel releases", R"re("releases":[\s\S]*?\[(.*?)\])re", Use::search, channel_tokens, channel_seeds},
      {"channel pre_releases", R"re("pre_releases":[\s\S]*?\[(.*?)\])re", Use::search, channel_tokens,
       channel_seeds},
      {"channel archive", R"re("archive":[\s\S]*?\[(.*?)\])re", Use::search, channel_tokens, channel_seeds},
      {"release object",
       R"re(\{[^\{\}]*\})re",
       Use::search_all,
       {"{", "}", "a", "\n", "\"", ":"},
       {"{\"version\":\"4.3\",\"lts\":true}", "{}", "{a}{b}"}},
      {"string field",
       R"re("version":"((?:\\.|[^"])*)")re",
       Use::search,
       {"\"version\":\"", "\"", "\\", "a", "\n", "\r", "\f", ":", "/"},
       {R"re({"version":"4.3-stable","url":"x"})re", R"re("version":"a\"b\\c\/d")re", R"re("version":"")re"}},
      {"boolean field",
       R"re("recommended":(true|false))re",
       Use::search,
       {"\"recommended\":", "true", "false", "\"", "tru", " "},
       {"{\"recommended\":true}", "\"recommended\":false,", "\"recommended\":\"true\""}},
  };
}

std::vector<PatternCase<wchar_t>> wide_patterns() {
  return {
      {"version",
       LR"re((\d+)\.(\d+)(?:\.(\d+))?(?:[- ]([A-Za-z][A-Za-z0-9._-]*))?)re",
       Use::search,
       {L"0", L"4", L"12", L".", L"-", L" ", L"a", L"Z", L"_", L"x", L"\f", L"\n", L"\x00e9"},
       {L"4.3", L"editor 4.3.1-stable", L"4.2 beta3", L"04.010.00", L"4.3-rc.1_x", L"1.2.3.4"}},
  };
}

TEST(RegexAdapter, MatchesLikeEcmaScriptOnEveryBytePattern) {
  for (const PatternCase<char>& c : byte_patterns()) {
    compare_with_std_regex(c, kInputsPerPattern);
    if (HasFatalFailure()) {
      return;
    }
  }
}

TEST(RegexAdapter, MatchesLikeEcmaScriptOnEveryWidePattern) {
  for (const PatternCase<wchar_t>& c : wide_patterns()) {
    compare_with_std_regex(c, kInputsPerPattern);
  }
}

TEST(RegexAdapter, DotStopsOnlyAtLineTerminators) {
  const Regex bytes("a.b");
  EXPECT_TRUE(bytes.search("a\fb").found);
  EXPECT_TRUE(bytes.search("a\tb").found);
  EXPECT_FALSE(bytes.search("a\nb").found);
  EXPECT_FALSE(bytes.search("a\rb").found);
  const WRegex wide(L"a.b");
  EXPECT_TRUE(wide.search(L"a\fb").found);
  EXPECT_FALSE(wide.search(L"a\x2028"
                           L"b")
                   .found);
  EXPECT_FALSE(wide.search(L"a\x2029"
                           L"b")
                   .found);
}

TEST(RegexAdapter, DigitClassIsAsciiOnly) {
  const WRegex digits(L"^(\\d+)$");
  EXPECT_TRUE(digits.full_match(L"0123456789").found);
  EXPECT_FALSE(digits.full_match(L"\x0663").found);  // ARABIC-INDIC DIGIT THREE
  EXPECT_FALSE(digits.full_match(L"\xFF13").found);  // FULLWIDTH DIGIT THREE
}

TEST(RegexAdapter, DollarMatchesOnlyAtTheEnd) {
  const Regex end("a$");
  EXPECT_FALSE(end.search("a\n").found);
  EXPECT_TRUE(end.search("ba").found);
}

TEST(RegexAdapter, SearchFromAnOffsetKeepsTheStartAnchor) {
  const Regex start("^a");
  EXPECT_TRUE(start.search("aa", 0).found);
  EXPECT_FALSE(start.search("aa", 1).found);
}

TEST(RegexAdapter, InvalidPatternNeverMatches) {
  const Regex broken("(unclosed");
  EXPECT_FALSE(broken.valid());
  EXPECT_FALSE(broken.search("(unclosed").found);
  EXPECT_TRUE(broken.search_all("anything").matches.empty());
}

TEST(RegexAdapter, AnEngineThatGivesUpReportsAnErrorNotANoMatch) {
  // The value group can take each backslash two ways; an object that fails
  // late makes the engine try them all, until it gives up.
  std::string path;
  for (int folder = 0; folder < 40; ++folder) {
    path += "\\\\folder";
  }
  const std::string text =
      "{\"name\":\"" + path + "\",\"project_root_path\":\"" + path + "\",\"expected_engine_version\":4.2}";
  const Regex project(
      R"re(\{"name":"((?:\\.|[^"])*)","project_root_path":"((?:\\.|[^"])*)","expected_engine_version":"((?:\\.|[^"])*)"\})re");
  const RegexMatch<char> match = project.search(text);
  EXPECT_FALSE(match.found);
  EXPECT_TRUE(match.error);
  const Regex::Matches all = project.search_all(text + text);
  EXPECT_TRUE(all.error);
  EXPECT_TRUE(all.matches.empty());
}

TEST(RegexAdapter, SearchesAMebibyteValueWithoutExhaustingTheStack) {
  const std::string value(1u << 20, 'x');
  const std::string text =
      "{\"name\":\"" + value + "\",\"project_root_path\":\"C:\\\\a\",\"expected_engine_version\":\"\"}";
  const Regex project(
      R"re(\{"name":"((?:\\.|[^"])*)","project_root_path":"((?:\\.|[^"])*)","expected_engine_version":"((?:\\.|[^"])*)"\})re");
  const RegexMatch<char> match = project.search(text);
  ASSERT_TRUE(match.found);
  EXPECT_EQ(value.size(), match.text(1).size());
  EXPECT_EQ("C:\\\\a", match.text(2));
}

TEST(RegexAdapter, TranslatesOnlyOutsideBracketsAndEscapes) {
  EXPECT_EQ("[^\\n\\r]", translate_ecmascript_pattern(std::string_view(".")));
  EXPECT_EQ("[.]\\.", translate_ecmascript_pattern(std::string_view("[.]\\.")));
  EXPECT_EQ("[0-9][a0-9]", translate_ecmascript_pattern(std::string_view("\\d[a\\d]")));
  EXPECT_EQ("[^$]", translate_ecmascript_pattern(std::string_view("[^$]")));
}

}  // namespace
}  // namespace kst
