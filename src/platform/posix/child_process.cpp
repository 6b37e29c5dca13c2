// POSIX back end of the child-process runner: posix_spawn with a pipe on the
// child's standard output and standard error.
#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <sys/wait.h>

#include "platform/posix/spawn_support.h"
#include "platform/posix/unique_fd.h"

namespace kst::platform {

namespace {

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

void drain(int fd, std::string& output) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(fd, buffer, sizeof(buffer));
    if (count < 0 && errno == EINTR) {
      continue;
    }
    if (count <= 0) {
      return;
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

ChildProcessResult run_child_process(const std::wstring& command_line) {
  ArgumentVector arguments(command_line);
  if (arguments.empty()) {
    return failure_of(ChildProcessFailure::start, ENOENT);
  }

  // Both ends close on exec, so the child keeps only the copies made below
  // as its descriptors 1 and 2 and never holds the read end.
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) {
    return failure_of(ChildProcessFailure::pipe, errno);
  }
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);

  SpawnFileActions actions;
  if (!actions.ready() || posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 1) != 0 ||
      posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 2) != 0) {
    return failure_of(ChildProcessFailure::start, ENOMEM);
  }
  pid_t child = 0;
  const std::string& program = arguments.program();
  // A bare name is looked for on the search path, as the shell would.
  const int spawned =
      program.find('/') == std::string::npos
          ? posix_spawnp(&child, program.c_str(), actions.get(), nullptr, arguments.argv(), environ)
          : posix_spawn(&child, program.c_str(), actions.get(), nullptr, arguments.argv(), environ);
  if (spawned != 0) {
    return failure_of(ChildProcessFailure::start, spawned);
  }
  // Our copy of the write end must go, or the pipe never reports its end.
  write_end.reset();

  ChildProcessResult result;
  drain(read_end.get(), result.output);
  result.exit_code = exit_code_of(wait_for(child));
  return result;
}

}  // namespace kst::platform
