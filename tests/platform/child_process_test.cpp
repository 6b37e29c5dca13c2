#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "platform/command_line.h"
#include "support/fixtures.h"
#include "support/process_wait.h"
#include "support/temp_dir.h"
#include "support/test_process.h"

namespace kst::platform {
namespace {

using kst::testing::process_ends_soon;
using kst::testing::wait_for_pid_file;

std::wstring quoted(const std::wstring& text) { return quote_command_line_argument(text); }

// The child sees the same arguments as the split, after a real start.
TEST(RunChildProcess, PassesTheArgumentsAndCapturesTheOutput) {
  const std::wstring child = kst::testing::fixture_program_path(L"noisy_child");
  const ChildProcessResult result =
      run_child_process(L"\"" + child + L"\" x -y \"-oD:\\My Games\\k 4.2\\\\\" \"C:\\Temp\\a.zip\"");
  ASSERT_EQ(ChildProcessFailure::none, result.failure);
  EXPECT_EQ(0u, result.exit_code);
  EXPECT_EQ("x\n-y\n-oD:\\My Games\\k 4.2\\\nC:\\Temp\\a.zip\n", result.output);
}

TEST(RunChildProcess, CancelEndsTheChildAndEverythingItStarted) {
  kst::testing::TempDir temp;
  const std::wstring pid_file = temp / L"grandchild.pid";
  CancelToken cancel;
  ChildProcessResult result;
  std::thread runner([&] {
    result = run_child_process(quote_program_name(kst::testing::fixture_program_path(L"noisy_child")) +
                                   L" parent " + quoted(pid_file),
                               &cancel);
  });
  const unsigned long grandchild = wait_for_pid_file(pid_file);
  cancel.request();
  runner.join();
  ASSERT_NE(0u, grandchild);
  EXPECT_EQ(ChildProcessFailure::cancelled, result.failure);
  EXPECT_TRUE(process_ends_soon(grandchild));
}

TEST(RunChildProcess, ChildrenEndWithTheProcessThatRunsThem) {
  // A Hub stand-in runs a child that starts a grandchild; the Hub is killed.
  kst::testing::TempDir temp;
  const std::wstring pid_file = temp / L"grandchild.pid";
  kst::testing::TestProcess hub(quote_program_name(kst::testing::fixture_program_path(L"install_process")) +
                                L" run-child " + quoted(pid_file));
  ASSERT_TRUE(hub.started()) << hub.start_error();
  const unsigned long grandchild = wait_for_pid_file(pid_file);
  ASSERT_NE(0u, grandchild);
  hub.kill();
  hub.wait();
  EXPECT_TRUE(process_ends_soon(grandchild));
}

}  // namespace
}  // namespace kst::platform
