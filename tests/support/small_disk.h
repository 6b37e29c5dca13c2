#pragma once

#include <cstddef>
#include <string>

namespace kst::testing {

// A tiny file system of its own mounted on a folder (a tmpfs of the given
// size), for tests of a full disk. Natively only, and only where this process
// may mount (root, as in the test runs here): elsewhere mounted() is false and
// the test says it was skipped. Unmounted when the object goes.
class SmallDisk {
 public:
  // A read-only one refuses every write (even root's), as a write-protected
  // volume does.
  SmallDisk(const std::wstring& folder, std::size_t bytes, bool read_only = false);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  const std::wstring& folder() const { return folder_; }

  // Writes a filler file until fewer than free_bytes are left; false on failure.
  bool fill_leaving(std::size_t free_bytes) const;

 private:
  std::wstring folder_;
  bool mounted_ = false;
};

}  // namespace kst::testing
