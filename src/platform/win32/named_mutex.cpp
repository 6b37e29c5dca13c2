#include "platform/named_mutex.h"

#include <string>

#include "platform/win32/windows_handles.h"

namespace kst::platform {

struct NamedMutex::State {
  UniqueKernelHandle handle;
  bool existed_before = false;
};

NamedMutex::NamedMutex(std::wstring_view name) : state_(std::make_unique<State>()) {
  const std::wstring native(name);
  // Not initially owned: existence of the object is the signal, nobody waits on it.
  state_->handle.reset(CreateMutexW(nullptr, FALSE, native.c_str()));
  state_->existed_before = state_->handle && GetLastError() == ERROR_ALREADY_EXISTS;
}

NamedMutex::~NamedMutex() = default;

bool NamedMutex::is_open() const noexcept { return static_cast<bool>(state_->handle); }

bool NamedMutex::existed_before() const noexcept { return state_->existed_before; }

}  // namespace kst::platform
