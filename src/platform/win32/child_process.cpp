// Windows back end of the child-process runner: CreateProcessW with an
// anonymous pipe on the child's standard output and standard error.
#include "platform/child_process.h"

#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"

namespace kst::platform {

namespace {

ChildProcessResult failure_of(ChildProcessFailure failure, DWORD code) {
  ChildProcessResult result;
  result.failure = failure;
  result.system_error = static_cast<std::uint32_t>(code);
  return result;
}

void drain(HANDLE pipe, std::string& output) {
  char buffer[4096];
  for (;;) {
    DWORD count = 0;
    if (!ReadFile(pipe, buffer, sizeof(buffer), &count, nullptr) || count == 0) {
      return;
    }
    output.append(buffer, count);
  }
}

}  // namespace

ChildProcessResult run_child_process(const std::wstring& command_line) {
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

  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = write_end.get();
  startup.hStdError = write_end.get();

  // CreateProcessW may write into the command line, so it gets its own copy.
  std::wstring writable = command_line;
  PROCESS_INFORMATION process_info = {};
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                      &startup, &process_info)) {
    return failure_of(ChildProcessFailure::start, GetLastError());
  }
  UniqueKernelHandle process(process_info.hProcess);
  UniqueKernelHandle thread(process_info.hThread);
  // Our copy of the write end must go, or the pipe never reports its end.
  write_end.reset();

  ChildProcessResult result;
  drain(read_end.get(), result.output);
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
