#include "platform/child_process.h"

#include <gtest/gtest.h>

#include "support/fixtures.h"

namespace kst::platform {
namespace {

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
