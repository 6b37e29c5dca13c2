#pragma once

#include "platform/unique_handle.h"
#include "platform/win32/windows_api.h"

// Owning wrappers for the kernel handles the Windows back end opens.
namespace kst::platform {

// Kernel handles whose "none" is null (processes, threads, mutexes, pipes, jobs).
struct KernelHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept { CloseHandle(handle); }
};
using UniqueKernelHandle = UniqueHandle<KernelHandleTraits>;

// File handles from CreateFileW, whose "none" is INVALID_HANDLE_VALUE.
struct FileHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool valid(Handle handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept { CloseHandle(handle); }
};
using UniqueFileHandle = UniqueHandle<FileHandleTraits>;

// Folder change notifications from FindFirstChangeNotificationW.
struct ChangeNotificationTraits {
  using Handle = HANDLE;
  static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool valid(Handle handle) noexcept { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept { FindCloseChangeNotification(handle); }
};
using UniqueChangeNotification = UniqueHandle<ChangeNotificationTraits>;

// Memory the system allocated with LocalAlloc for a caller (SID strings,
// security descriptors), for std::unique_ptr.
struct LocalMemoryDeleter {
  void operator()(void* memory) const noexcept { LocalFree(memory); }
};

}  // namespace kst::platform
