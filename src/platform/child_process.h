#pragma once

#include <cstdint>
#include <string>

#include "platform/cancel_token.h"

namespace kst::platform {

enum class ChildProcessFailure {
  none,       // the child ran; see exit_code
  pipe,       // the output pipe could not be created
  start,      // the child could not be started; see system_error
  cancelled,  // the cancel token asked to stop: the child was ended
};

struct ChildProcessResult {
  ChildProcessFailure failure = ChildProcessFailure::none;
  std::uint32_t system_error = 0;  // the system's error code of a failed pipe or start
  std::string output;              // everything the child wrote on stdout and stderr
  std::uint32_t exit_code = 0;     // 0 when the exit code cannot be read
};

// Runs a command line without a window and waits for the child, with no time
// limit. The first token names the program (searched for the usual way when it
// has no folder); on POSIX the arguments are split as split_command_line of
// platform/command_line.h reads them. Standard output and standard error share
// one pipe that is drained while the child runs, so a child that prints more
// than the pipe holds never blocks; the child inherits standard input, the
// environment and the working folder. POSIX: a child ended by a signal gets
// 128 + the signal number as its exit code.
//
// The child and everything it starts live no longer than the Hub: on Windows
// they run in a job object that ends them when the Hub's handle to it closes
// (the Hub killed included); on POSIX in a process group of their own, with
// the parent-death signal set, and the group is ended with the child. When
// cancel asks to stop, they are ended at once and the result says cancelled.
ChildProcessResult run_child_process(const std::wstring& command_line, const CancelToken* cancel = nullptr);

}  // namespace kst::platform
