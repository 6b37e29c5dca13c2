#include "platform/detached_process.h"

#include <vector>

#include "platform/win32/windows_handles.h"

namespace kst::platform {

bool start_detached_process(const std::wstring& command_line) noexcept {
  try {
    // CreateProcessW may write into the command line, so it gets a copy.
    std::vector<wchar_t> writable(command_line.begin(), command_line.end());
    writable.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION created{};
    // No application name: the program is the command line's first token.
    // No handle is inherited; environment and current folder are the Hub's.
    if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &created)) {
      return false;
    }
    UniqueKernelHandle process(created.hProcess);
    UniqueKernelHandle thread(created.hThread);
    thread.reset();
    process.reset();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
