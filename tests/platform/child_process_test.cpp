#include "platform/child_process.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace kst::platform {
namespace {

TEST(SplitCommandLine, FollowsWindowsRules) {
  struct Case {
    const wchar_t* line;
    std::vector<std::wstring> arguments;
  };
  const std::vector<Case> cases = {
      {L"", {}},
      {L"tar.exe -xf a.zip", {L"tar.exe", L"-xf", L"a.zip"}},
      // The program name takes no escapes, even before its closing quote.
      {L"\"C:\\Program Files\\7z.exe\" x", {L"C:\\Program Files\\7z.exe", L"x"}},
      {L"\"C:\\odd\\\" x", {L"C:\\odd\\", L"x"}},
      {L"p \"-oD:\\My Games\\kestrune 4.2\"  \"a b\"", {L"p", L"-oD:\\My Games\\kestrune 4.2", L"a b"}},
      {L"p \"D:\\\\\" next", {L"p", L"D:\\", L"next"}},      // 2n backslashes, then the closing quote
      {L"p a\\\"b c\\\\\\\"d", {L"p", L"a\"b", L"c\\\"d"}},  // 2n+1 backslashes: a literal quote
      {L"p C:\\dir\\file \t x", {L"p", L"C:\\dir\\file", L"x"}},
      {L"p \"\"", {L"p", L""}},
      {L"p \"say \"\"hi\"\"\"", {L"p", L"say \"hi\""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.arguments, split_command_line(c.line)) << ::testing::PrintToString(std::wstring(c.line));
  }
}

// The child sees the same arguments as the split, after a real start.
TEST(RunChildProcess, PassesTheArgumentsAndCapturesTheOutput) {
  const std::wstring child = kst::testing::fixture_program_path(L"noisy_child");
  const ChildProcessResult result =
      run_child_process(L"\"" + child + L"\" x -y \"-oD:\\My Games\\k 4.2\\\\\" \"C:\\Temp\\a.zip\"");
  ASSERT_EQ(ChildProcessFailure::none, result.failure);
  EXPECT_EQ(0u, result.exit_code);
  EXPECT_EQ("x\n-y\n-oD:\\My Games\\k 4.2\\\nC:\\Temp\\a.zip\n", result.output);
}

}  // namespace
}  // namespace kst::platform
