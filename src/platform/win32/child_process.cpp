// Windows back end of the child-process runner: CreateProcessW with an
// anonymous pipe on the child's standard output and standard error, the
// child inside a job object that ends it (and all it starts) when the Hub's
// handle to the job closes: on return from here, or when the Hub dies.
#include "platform/child_process.h"

#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"

namespace kst::platform {

namespace {

constexpr DWORD kPollMilliseconds = 20;

ChildProcessResult failure_of(ChildProcessFailure failure, DWORD code) {
  ChildProcessResult result;
  result.failure = failure;
  result.system_error = static_cast<std::uint32_t>(code);
  return result;
}

// A job whose processes end when its last handle closes.
UniqueKernelHandle make_kill_on_close_job() {
  UniqueKernelHandle job(CreateJobObjectW(nullptr, nullptr));
  if (!job) {
    return job;
  }
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits = {};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits))) {
    job.reset();
  }
  return job;
}

// Reads what the child writes until every writer has closed the pipe or
// cancel asks to stop; the pipe is looked at without blocking, so a request
// to stop is seen within a few milliseconds. False when cancelled.
bool drain(HANDLE pipe, HANDLE process, std::string& output, const CancelToken* cancel) {
  char buffer[4096];
  for (;;) {
    if (cancel_requested(cancel)) {
      return false;
    }
    DWORD available = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr)) {
      return true;  // broken: every writer is gone
    }
    if (available > 0) {
      DWORD count = 0;
      if (!ReadFile(pipe, buffer, sizeof(buffer) < available ? sizeof(buffer) : available, &count, nullptr) ||
          count == 0) {
        return true;
      }
      output.append(buffer, count);
      continue;
    }
    if (WaitForSingleObject(process, kPollMilliseconds) == WAIT_OBJECT_0) {
      // Ended; what it started may still hold the pipe open a moment.
      Sleep(kPollMilliseconds);
    }
  }
}

}  // namespace

ChildProcessResult run_child_process(const std::wstring& command_line, const CancelToken* cancel) {
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof(security);
  security.bInheritHandle = TRUE;
  HANDLE read_handle = nullptr;
  HANDLE write_handle = nullptr;
  if (!CreatePipe(&read_handle, &write_handle, &security, 0)) {
    return failure_of(ChildProcessFailure::pipe, GetLastError());
  }
  UniqueKernelHandle read_end(read_handle);
  UniqueKernelHandle write_end(write_handle);
  // Only the write end goes to the child.
  SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0);

  const UniqueKernelHandle job = make_kill_on_close_job();
  if (!job) {
    return failure_of(ChildProcessFailure::start, GetLastError());
  }

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end.get();
  startup.hStdError = write_end.get();

  // CreateProcessW may write into the command line, so it gets its own copy.
  // Suspended until it is in the job, so nothing it starts escapes the job.
  std::wstring writable = command_line;
  PROCESS_INFORMATION process_info = {};
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW | CREATE_SUSPENDED,
                      nullptr, nullptr, &startup, &process_info)) {
    return failure_of(ChildProcessFailure::start, GetLastError());
  }
  UniqueKernelHandle process(process_info.hProcess);
  UniqueKernelHandle thread(process_info.hThread);
  if (!AssignProcessToJobObject(job.get(), process.get())) {
    const DWORD error = GetLastError();
    TerminateProcess(process.get(), 1);
    return failure_of(ChildProcessFailure::start, error);
  }
  ResumeThread(thread.get());
  // Our copy of the write end must go, or the pipe never reports its end.
  write_end.reset();

  ChildProcessResult result;
  if (!drain(read_end.get(), process.get(), result.output, cancel)) {
    TerminateJobObject(job.get(), 1);
    result.failure = ChildProcessFailure::cancelled;
  }
  WaitForSingleObject(process.get(), INFINITE);
  read_end.reset();
  DWORD exit_code = 0;
  if (!GetExitCodeProcess(process.get(), &exit_code)) {
    exit_code = 0;
  }
  result.exit_code = static_cast<std::uint32_t>(exit_code);
  return result;
}

}  // namespace kst::platform
