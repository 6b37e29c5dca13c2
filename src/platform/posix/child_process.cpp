// POSIX back end of the child-process runner: fork and exec with a pipe on
// the child's standard output and standard error. Between the Hub and the
// program stands a small guardian process (a fork of the Hub that never
// execs): it leads a process group of its own, in which the program and all
// it starts run, and when the Hub dies (killed included) the parent-death
// signal makes it end that whole group. posix_spawn can give none of this.
#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <sys/prctl.h>
#include <sys/wait.h>

#include "platform/posix/spawn_support.h"
#include "platform/posix/unique_fd.h"

namespace kst::platform {

namespace {

constexpr int kPollMilliseconds = 100;

// The guardian's exit code is the program's (see become_guardian).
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

// The guardian's answer to the Hub's death: the whole group goes.
void end_group(int /*signal*/) { kill(0, SIGKILL); }

// In the program's process, between fork and exec: only calls that are
// safe there.
[[noreturn]] void become_program(ArgumentVector& arguments, int output, int report) {
  if (dup2(output, 1) < 0 || dup2(output, 2) < 0) {
    _exit(127);
  }
  const std::string& program = arguments.program();
  if (program.find('/') == std::string::npos) {
    execvp(program.c_str(), arguments.argv());
  } else {
    execv(program.c_str(), arguments.argv());
  }
  // Tell the Hub why the start failed; the report pipe closes on exec.
  const int error = errno;
  while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
  }
  _exit(127);
}

// The guardian, in the child of fork: only calls that are safe there. Exits
// as the program did (128 + the signal when a signal ended it).
[[noreturn]] void become_guardian(ArgumentVector& arguments, int output, int report, pid_t hub) {
  setpgid(0, 0);
  struct sigaction on_hub_death = {};
  on_hub_death.sa_handler = end_group;
  sigaction(SIGTERM, &on_hub_death, nullptr);
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != hub) {
    end_group(SIGTERM);  // the Hub died before the signal was set
  }
  const pid_t program = fork();
  if (program < 0) {
    const int error = errno;
    while (write(report, &error, sizeof error) < 0 && errno == EINTR) {
    }
    _exit(127);
  }
  if (program == 0) {
    // Should the guardian itself be killed, the program goes too.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    become_program(arguments, output, report);
  }
  // The pipes must end when the program (and what it started) ends and when
  // it execs: the guardian keeps no copy of their write ends.
  close(output);
  close(report);
  int status = 0;
  while (waitpid(program, &status, 0) < 0) {
    if (errno != EINTR) {
      _exit(127);
    }
  }
  if (WIFSIGNALED(status)) {
    _exit(128 + WTERMSIG(status));
  }
  _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 0);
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

  const pid_t hub = getpid();
  const pid_t guardian = fork();
  if (guardian < 0) {
    return failure_of(ChildProcessFailure::start, errno);
  }
  if (guardian == 0) {
    become_guardian(arguments, write_end.get(), report_write.get(), hub);
  }
  // The group is set on both sides, so it stands before either goes on.
  setpgid(guardian, guardian);
  // Our copies of the write ends must go, or the pipes never report their end.
  write_end.reset();
  report_write.reset();
  if (const int error = start_error(report_read.get()); error != 0) {
    wait_for(guardian);
    return failure_of(ChildProcessFailure::start, error);
  }

  ChildProcessResult result;
  if (!drain(read_end.get(), result.output, cancel)) {
    // The guardian, the program and all it started share the group.
    kill(-guardian, SIGKILL);
    result.failure = ChildProcessFailure::cancelled;
  }
  result.exit_code = exit_code_of(wait_for(guardian));
  return result;
}

}  // namespace kst::platform
