#pragma once

#include <unistd.h>

#include "platform/unique_handle.h"

namespace kst::platform {

// A file descriptor, closed once when its owner goes.
struct FileDescriptorTraits {
  using Handle = int;
  static Handle invalid() noexcept { return -1; }
  static bool valid(Handle fd) noexcept { return fd >= 0; }
  static void close(Handle fd) noexcept { ::close(fd); }
};
using UniqueFd = UniqueHandle<FileDescriptorTraits>;

}  // namespace kst::platform
