#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <random>

#ifdef _WIN32
#include "platform/win32/windows_api.h"
// After windows.h: the reference splitter of Windows programs.
#include <shellapi.h>
#endif

namespace kst::platform {
namespace {

struct SplitCase {
  const wchar_t* line;
  std::vector<std::wstring> arguments;
};

// The same table holds natively and, compared with CommandLineToArgvW, in the
// Windows build: the POSIX launcher reads command lines as Windows does.
TEST(CommandLineSplitTest, ReadsCommandLinesAsWindowsDoes) {
  const SplitCase cases[] = {
      {L"\"C:\\Program Files\\e.exe\" -e --path \"D:\\My Games\\x\"",
       {L"C:\\Program Files\\e.exe", L"-e", L"--path", L"D:\\My Games\\x"}},
      {L"\"C:\\e.exe\" -e --path \"D:\\\"", {L"C:\\e.exe", L"-e", L"--path", L"D:\""}},
      {L"\"C:\\e.exe\" --path \"D:\\\" next", {L"C:\\e.exe", L"--path", L"D:\" next"}},
      {L"\"C:\\e.exe\" --path \"D:\\\\\" next", {L"C:\\e.exe", L"--path", L"D:\\", L"next"}},
      {L"\"C:\\dir\\\" arg", {L"C:\\dir\\", L"arg"}},  // no escapes in the program name
      {L"e.exe a\\\\b \\\\\\\"c", {L"e.exe", L"a\\\\b", L"\\\"c"}},
      {L"e.exe \"a\"\"b\" \"\" x", {L"e.exe", L"a\"b \"", L"x"}},  // "" ends the quoted run
      {L"e.exe \"\" x", {L"e.exe", L"", L"x"}},
      {L"e.exe \"a \"\"\" b\"", {L"e.exe", L"a \" b"}},
      {L"e.exe a\"b c\"d  \t e ", {L"e.exe", L"ab cd", L"e"}},
      {L"\"C:\\x y\\e.exe\"tail a", {L"C:\\x y\\e.exe", L"tail", L"a"}},
      {L"e.exe", {L"e.exe"}},
      {L"e.exe   ", {L"e.exe"}},
      {L"\"unclosed program", {L"unclosed program"}},
      {L"e.exe \"unclosed arg", {L"e.exe", L"unclosed arg"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(c.arguments, split_command_line(c.line)) << c.line;
#ifdef _WIN32
    int count = 0;
    LPWSTR* split = CommandLineToArgvW(c.line, &count);
    ASSERT_NE(nullptr, split);
    const std::vector<std::wstring> windows(split, split + count);
    LocalFree(split);
    EXPECT_EQ(c.arguments, windows) << c.line;
#endif
  }
}

// How a Windows program reads the line (CommandLineToArgvW) in the Windows
// build; elsewhere the splitter stands in for it.
std::vector<std::wstring> read_back(const std::wstring& line) {
#ifdef _WIN32
  int count = 0;
  LPWSTR* split = CommandLineToArgvW(line.c_str(), &count);
  if (split == nullptr) {
    return {};
  }
  std::vector<std::wstring> arguments(split, split + count);
  LocalFree(split);
  return arguments;
#else
  return split_command_line(line);
#endif
}

// Arguments built from the characters that trouble quoting: blanks, double
// quotes, backslashes (also at the end), tabs and text outside ASCII.
std::wstring random_argument(std::mt19937& random) {
  static const std::wstring kPieces[] = {L"a",      L"Z",    L" ",    L"\t",     L"\"",
                                         L"\\",     L"\\\\", L"\\\"", L"\u00e9", L"\u65e5",
                                         L"\u0416", L"-o",   L"D:",   L"/",      L"'"};
  std::uniform_int_distribution<std::size_t> length(0, 8);
  std::uniform_int_distribution<std::size_t> piece(0, std::size(kPieces) - 1);
  std::wstring argument;
  for (std::size_t n = length(random); n > 0; --n) {
    argument += kPieces[piece(random)];
  }
  return argument;
}

TEST(CommandLineQuoteTest, QuotedArgumentsReadBackUnchanged) {
  std::mt19937 random(20261212);
  const std::wstring program = L"C:\\Program Files\\Kestrune\\e.exe";
  for (int round = 0; round < 3000; ++round) {
    std::vector<std::wstring> arguments = {program};
    std::uniform_int_distribution<int> count(0, 4);
    for (int n = count(random); n > 0; --n) {
      arguments.push_back(random_argument(random));
    }
    const std::wstring joined = join_command_line(arguments);
    ASSERT_EQ(arguments, split_command_line(joined)) << joined;
    ASSERT_EQ(arguments, read_back(joined)) << joined;
    // Every argument quoted, as the launcher and the extraction write them.
    std::wstring quoted = quote_program_name(program);
    for (std::size_t i = 1; i < arguments.size(); ++i) {
      quoted += L" " + quote_command_line_argument(arguments[i]);
    }
    ASSERT_EQ(arguments, split_command_line(quoted)) << quoted;
    ASSERT_EQ(arguments, read_back(quoted)) << quoted;
  }
}

TEST(CommandLineQuoteTest, ArgumentsAreQuotedOnlyWhereNeeded) {
  EXPECT_EQ(L"\"C:\\7z.exe\" x -y \"-oD:\\My Games\\\\\" \"\" \"a\\\"b\"",
            join_command_line({L"C:\\7z.exe", L"x", L"-y", L"-oD:\\My Games\\", L"", L"a\"b"}));
}

}  // namespace
}  // namespace kst::platform
