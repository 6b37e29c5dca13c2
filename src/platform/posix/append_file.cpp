/*
 * Appends bytes to a file, creating it with mode 0644, and succeeds only when one write call takes
 * every byte.
 */
#include "platform/append_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>

#include "platform/posix/unique_fd.h"
#include "platform/text.h"

namespace kst::platform {

bool append_to_file(std::wstring_view path, std::string_view bytes) noexcept {
  try {
    const std::string native = wide_to_native(path);
    // O_APPEND places every write at the current end, also between processes.
    const UniqueFd file(open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (!file) {
      return false;
    }
    // Empty bytes skip the write and succeed once the file opens; a short write from the single
    // call fails.
    const ssize_t written = bytes.empty() ? 0 : write(file.get(), bytes.data(), bytes.size());
    return written == static_cast<ssize_t>(bytes.size());
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
