#include "platform/process_identity.h"

#include "platform/win32/windows_handles.h"

namespace kst::platform {

unsigned long current_process_id() noexcept { return static_cast<unsigned long>(GetCurrentProcessId()); }

bool process_is_running(unsigned long process_id) noexcept {
  if (process_id == 0) {
    return false;
  }
  const UniqueKernelHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, static_cast<DWORD>(process_id)));
  if (!process) {
    // Not there, or not ours to open: only a missing one is surely gone.
    return GetLastError() != ERROR_INVALID_PARAMETER;
  }
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

}  // namespace kst::platform
