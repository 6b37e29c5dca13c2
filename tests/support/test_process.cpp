/*
 * Starts a child process from one command line, with CreateProcessW on Windows and posix_spawn
 * natively. State holds the handle or pid, a waited flag, the cached exit code and the start
 * error, behind a pointer so the header needs no platform types. kill and interrupt act only on a
 * process that started and has not yet been waited for. wait collects the exit code once and
 * returns the cached value afterwards. The destructor kills and then waits, so a child still
 * running is ended and collected before the object goes.
 */
#include "support/test_process.h"

#include "platform/command_line.h"
#include "platform/text.h"

#ifdef _WIN32
#include "platform/win32/windows_handles.h"
#else
#include <errno.h>
#include <signal.h>
#include <spawn.h>

#include <sys/wait.h>
#include <vector>

#endif

namespace kst::testing {

#ifdef _WIN32

struct TestProcess::State {
  platform::UniqueKernelHandle process;
  bool waited = false;
  int exit_code = -1;
  unsigned long start_error = 0;
};

TestProcess::TestProcess(const std::wstring& command_line) : state_(std::make_unique<State>()) {
  // Wine, loaded by many processes starting at once, sometimes refuses a
  // start with an internal error: a start is tried a few times.
  for (int attempt = 0; attempt < 5 && !state_->process; ++attempt) {
    // CreateProcessW may modify the command-line buffer, so each attempt gets a fresh writable
    // copy.
    std::wstring writable = command_line;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION created = {};
    if (CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                       &created)) {
      state_->process.reset(created.hProcess);
      // Only the process handle is kept. The primary thread's handle is closed at once.
      CloseHandle(created.hThread);
      state_->start_error = 0;
    } else {
      // start_error keeps the last failure's code and is reset to 0 after a success. Each failure
      // waits 100 ms before the next of at most 5 attempts.
      state_->start_error = GetLastError();
      Sleep(100);
    }
  }
}

bool TestProcess::started() const { return static_cast<bool>(state_->process); }

void TestProcess::kill() {
  if (started() && !state_->waited) {
    // 137 is 128 + 9, the same code wait() reports natively after SIGKILL.
    TerminateProcess(state_->process.get(), 137);
  }
}

int TestProcess::wait() {
  if (started() && !state_->waited) {
    // exit_code stays -1 for a process that never started.
    WaitForSingleObject(state_->process.get(), INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(state_->process.get(), &code);
    state_->exit_code = static_cast<int>(code);
    state_->waited = true;
  }
  return state_->exit_code;
}

bool TestProcess::interrupt() { return false; }

#else

struct TestProcess::State {
  pid_t pid = -1;
  bool waited = false;
  int exit_code = -1;
  unsigned long start_error = 0;
};

TestProcess::TestProcess(const std::wstring& command_line) : state_(std::make_unique<State>()) {
  // The first token becomes argv[0] and the program path. posix_spawn (not posix_spawnp) does no
  // PATH search, so a bare name is taken relative to the working directory.
  const std::vector<std::wstring> split = platform::split_command_line(command_line);
  std::vector<std::string> arguments;
  arguments.reserve(split.size());
  for (const std::wstring& argument : split) {
    arguments.push_back(platform::wide_to_utf8(argument));
  }
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (std::string& argument : arguments) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  pid_t pid = -1;
  // An empty command line reports ENOENT without spawning. posix_spawn returns its error number
  // instead of setting errno.
  const int spawned =
      arguments.empty() ? ENOENT : posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (spawned == 0) {
    state_->pid = pid;
  } else {
    state_->start_error = static_cast<unsigned long>(spawned);
  }
}

// pid stays -1 when the spawn failed.
bool TestProcess::started() const { return state_->pid > 0; }

// Returns false when the process never started, was already collected, or the signal could not be
// sent.
bool TestProcess::interrupt() { return started() && !state_->waited && ::kill(state_->pid, SIGINT) == 0; }

void TestProcess::kill() {
  if (started() && !state_->waited) {
    ::kill(state_->pid, SIGKILL);
  }
}

int TestProcess::wait() {
  if (started() && !state_->waited) {
    int status = 0;
    // waitpid is retried when a signal interrupts it. On any other failure status stays 0, which
    // reads as exit code 0.
    while (waitpid(state_->pid, &status, 0) < 0 && errno == EINTR) {
    }
    // For example, death by SIGKILL (9) gives 137 and death by SIGINT (2) gives 130.
    state_->exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    state_->waited = true;
  }
  return state_->exit_code;
}

#endif

unsigned long TestProcess::start_error() const { return state_->start_error; }

TestProcess::~TestProcess() {
  // Killing first means the destructor never blocks on a child that would keep running.
  kill();
  wait();
}

}  // namespace kst::testing
