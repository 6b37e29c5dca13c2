#include "platform/detached_process.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kst::platform
