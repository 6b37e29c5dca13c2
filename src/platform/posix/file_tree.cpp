// POSIX back end of the file-tree helpers: lstat, realpath, statvfs.
#include "platform/file_tree.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <system_error>

#include "platform/paths.h"
#include "platform/text.h"

namespace kst::platform {

namespace {

namespace fs = std::filesystem;

EntryKind kind_of(const struct stat& status) {
  if (S_ISLNK(status.st_mode)) {
    return EntryKind::link;
  }
  if (S_ISDIR(status.st_mode)) {
    return EntryKind::folder;
  }
  return S_ISREG(status.st_mode) ? EntryKind::file : EntryKind::other;
}

struct FreeDeleter {
  void operator()(char* text) const noexcept { free(text); }
};

}  // namespace

EntryKind entry_kind(std::wstring_view path) noexcept {
  try {
    struct stat status {};
    if (lstat(wide_to_native(path).c_str(), &status) != 0) {
      return EntryKind::missing;
    }
    return kind_of(status);
  } catch (...) {
    return EntryKind::missing;
  }
}

bool link_target_is_relative(std::wstring_view path) noexcept {
  try {
    char first = '\0';
    // One byte is enough to tell: an absolute target starts with "/".
    return readlink(wide_to_native(path).c_str(), &first, 1) == 1 && first != '/';
  } catch (...) {
    return false;
  }
}

std::wstring real_path(std::wstring_view path) {
  const std::unique_ptr<char, FreeDeleter> resolved(realpath(wide_to_native(path).c_str(), nullptr));
  return resolved ? native_to_wide(resolved.get()) : std::wstring();
}

bool for_each_entry(std::wstring_view root,
                    const std::function<bool(const std::wstring&, EntryKind)>& visit) {
  std::error_code error;
  fs::recursive_directory_iterator entries(to_path(root), fs::directory_options::none, error);
  for (const fs::recursive_directory_iterator end; !error && entries != end; entries.increment(error)) {
    const std::wstring path = path_text(entries->path());
    const EntryKind kind = entry_kind(path);
    if (!visit(path, kind)) {
      return true;
    }
  }
  return !error;
}

bool remove_tree(std::wstring_view path) noexcept {
  try {
    // remove_all looks at each entry without following it: a link goes, its
    // target stays.
    std::error_code error;
    fs::remove_all(to_path(path), error);
    return !error;
  } catch (...) {
    return false;
  }
}

bool free_disk_space(std::wstring_view path, std::uint64_t& bytes) noexcept {
  try {
    const std::wstring probe = nearest_existing_path(path);
    struct statvfs volume {};
    if (probe.empty() || statvfs(wide_to_native(probe).c_str(), &volume) != 0) {
      return false;
    }
    bytes = static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize);
    return true;
  } catch (...) {
    return false;
  }
}

std::wstring volume_name(std::wstring_view path) {
  // Up from the nearest existing folder while the folder above lies on the
  // same device: the last one is the mount point.
  std::wstring current = nearest_existing_path(path);
  struct stat status {};
  if (current.empty() || stat(wide_to_native(current).c_str(), &status) != 0) {
    return {};
  }
  for (int up = 0; up < 256; ++up) {
    const std::wstring parent = parent_path(current);
    struct stat above {};
    if (parent.empty() || parent == current || stat(wide_to_native(parent).c_str(), &above) != 0 ||
        above.st_dev != status.st_dev) {
      break;
    }
    current = parent;
  }
  return current;
}

bool make_private_folder(std::wstring_view path, std::wstring& problem) {
  const std::string native = wide_to_native(path);
  if (mkdir(native.c_str(), 0700) != 0 && errno != EEXIST) {
    problem = L"cannot create " + std::wstring(path);
    return false;
  }
  // Whatever stands there now must be this user's own folder, closed to
  // others: in a shared temporary folder a neighbour may have made it first.
  struct stat status {};
  if (lstat(native.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    problem = std::wstring(path) + L" is not a folder";
    return false;
  }
  if (status.st_uid != geteuid()) {
    problem = std::wstring(path) + L" belongs to another user";
    return false;
  }
  if ((status.st_mode & 0077) != 0 && chmod(native.c_str(), 0700) != 0) {
    problem = L"cannot close " + std::wstring(path) + L" to other users";
    return false;
  }
  return true;
}

}  // namespace kst::platform
