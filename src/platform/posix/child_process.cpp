// POSIX back end of the child-process runner: posix_spawn with a pipe on the
// child's standard output and standard error.
#include "platform/child_process.h"

#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <sys/wait.h>

#include "platform/detached_process.h"
#include "platform/text.h"

extern char** environ;

namespace kst::platform {

namespace {

// Closes a file descriptor once.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) noexcept : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const noexcept { return fd_; }
  void reset() noexcept {
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_;
};

class SpawnFileActions {
 public:
  SpawnFileActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
  ~SpawnFileActions() {
    if (ok_) {
      posix_spawn_file_actions_destroy(&actions_);
    }
  }
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  bool ok() const { return ok_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_{};
  bool ok_ = false;
};

std::uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) {
    return static_cast<std::uint32_t>(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return 128u + static_cast<std::uint32_t>(WTERMSIG(status));
  }
  return 0;
}

ChildProcessResult start_failure(int code) {
  ChildProcessResult result;
  result.failure = ChildProcessFailure::start;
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
  const std::vector<std::wstring> arguments = split_command_line(command_line);
  if (arguments.empty() || arguments.front().empty()) {
    return start_failure(ENOENT);
  }
  std::vector<std::string> argument_bytes;
  argument_bytes.reserve(arguments.size());
  for (const std::wstring& argument : arguments) {
    argument_bytes.push_back(wide_to_utf8(argument));
  }
  std::vector<char*> argv;
  argv.reserve(argument_bytes.size() + 1);
  for (std::string& argument : argument_bytes) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);

  // Both ends close on exec, so the child keeps only the copies made below
  // as its descriptors 1 and 2 and never holds the read end.
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0) {
    ChildProcessResult result;
    result.failure = ChildProcessFailure::pipe;
    result.system_error = static_cast<std::uint32_t>(errno);
    return result;
  }
  UniqueFd read_end(fds[0]);
  UniqueFd write_end(fds[1]);

  SpawnFileActions actions;
  if (!actions.ok() || posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 1) != 0 ||
      posix_spawn_file_actions_adddup2(actions.get(), write_end.get(), 2) != 0) {
    return start_failure(ENOMEM);
  }
  pid_t child = 0;
  const std::string& program = argument_bytes.front();
  // A bare name is looked for on the search path, as the shell would.
  const int spawned =
      program.find('/') == std::string::npos
          ? posix_spawnp(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ)
          : posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
  if (spawned != 0) {
    return start_failure(spawned);
  }
  // Our copy of the write end must go, or the pipe never reports its end.
  write_end.reset();

  ChildProcessResult result;
  drain(read_end.get(), result.output);
  result.exit_code = exit_code_of(wait_for(child));
  return result;
}

}  // namespace kst::platform
