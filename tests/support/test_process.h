#pragma once

#include <memory>
#include <string>

namespace kst::testing {

// A program the test starts and may kill at any moment: SIGKILL natively,
// TerminateProcess in the Windows build. The object kills and collects the
// process when it goes, if it still runs.
class TestProcess {
 public:
  // Starts the command line (the Windows rules: the program is its first
  // token); started() says whether it runs.
  explicit TestProcess(const std::wstring& command_line);
  ~TestProcess();
  TestProcess(const TestProcess&) = delete;
  TestProcess& operator=(const TestProcess&) = delete;

  bool started() const;
  // The system's error code when the start failed.
  unsigned long start_error() const;
  // Ends the process at once, wherever it is.
  void kill();
  // Natively: sends SIGINT, as Ctrl+C at a terminal does. False in the
  // Windows build, which has no way to send it to one process alone.
  bool interrupt();
  // Waits for the end; the exit code (128 + signal natively when killed).
  int wait();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace kst::testing
