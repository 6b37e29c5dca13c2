// POSIX back end of the child-process runner: fork and exec with a pipe on
// the child's standard output and standard error. The child gets a process
// group of its own and the parent-death signal before it runs the program,
// which posix_spawn cannot give it.
#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/spawn_support.h"
#include "platform/posix/unique_fd.h"

namespace kst::platform {

namespace {

constexpr int kPollMilliseconds = 100;

std::uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) {
    return static_cast<std::uint32_t>(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  }
  return 0;
}

ChildProcessResult failure_of(ChildProcessFailure failure, int code) {
  ChildProcessResult result;
  result.failure = failure;
  result.system_error = static_cast<std::uint32_t>(code);
  return result;
}

// In the child, between fork and exec: only calls that are safe there.
[[noreturn]] void become_program(ArgumentVector& arguments, int output, int report, pid_t parent) {
  setpgid(0, 0);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) {
    _exit(127);  // the Hub died before the signal was set
  }
  if (dup2(output, 1) < 0 || dup2(output, 2) < 0) {
    _exit(127);
  }
  const std::string& program = arguments.program();
  if (program.find('/') == std::string::npos) {
    execvp(program.c_str(), arguments.argv());
  } else {
    execv(program.c_str(), arguments.argv());
  }
  // Tell the parent why the start failed; the report pipe closes on exec.
  const int error = errno;
  while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// The child's start failed when exec reported an error through the pipe;
// a pipe closed by exec means the program runs.
int start_error(int report) {
  int error = 0;
  for (;;) {
    const ssize_t count = read(report, &error, sizeof error);
    if (count < 0 && errno == EINTR) {
      continue;
    }
    return count == static_cast<ssize_t>(sizeof error) ? error : 0;
  }
}

// Reads what the child writes until the pipe ends or cancel asks to stop.
// False when cancelled.
bool drain(int fd, std::string& output, const CancelToken* cancel) {
  char buffer[4096];
  for (;;) {
    if (cancel_requested(cancel)) {
      return false;
    }
    pollfd waiting = {fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, kPollMilliseconds);
    if (ready < 0 && errno != EINTR) {
      return true;
    }
    if (ready <= 0) {
      continue;
    }
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return true;
    }
    output.append(buffer, static_cast<std::size_t>(count));
  }
}

int wait_for(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      return 0;
    }
  }
  return status;
}

}  // namespace

ChildProcessResult run_child_process(const std::wstring& command_line, const CancelToken* cancel) {
  ArgumentVector arguments(command_line);
  if (arguments.empty()) {
    return failure_of(ChildProcessFailure::start, ENOENT);
  }

  // Every end closes on exec, so the child keeps only its copies as
  // descriptors 1 and 2 and never holds the read end.
  int output_fds[2] = {-1, -1};
  int report_fds[2] = {-1, -1};
  if (pipe2(output_fds, O_CLOEXEC) != 0) {
    return failure_of(ChildProcessFailure::pipe, errno);
  }
  UniqueFd read_end(output_fds[0]);
  UniqueFd write_end(output_fds[1]);
  if (pipe2(report_fds, O_CLOEXEC) != 0) {
    return failure_of(ChildProcessFailure::pipe, errno);
  }
  UniqueFd report_read(report_fds[0]);
  UniqueFd report_write(report_fds[1]);

  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    return failure_of(ChildProcessFailure::start, errno);
  }
  if (child == 0) {
    become_program(arguments, write_end.get(), report_write.get(), parent);
  }
  // The group is set on both sides, so it stands before either goes on.
  setpgid(child, child);
  // Our copies of the write ends must go, or the pipes never report their end.
  write_end.reset();
  report_write.reset();
  if (const int error = start_error(report_read.get()); error != 0) {
    wait_for(child);
    return failure_of(ChildProcessFailure::start, error);
  }

  ChildProcessResult result;
  if (!drain(read_end.get(), result.output, cancel)) {
    // The child and all it started, which share its group.
    kill(-child, SIGKILL);
    result.failure = ChildProcessFailure::cancelled;
  }
  result.exit_code = exit_code_of(wait_for(child));
  return result;
}

}  // namespace kst::platform
