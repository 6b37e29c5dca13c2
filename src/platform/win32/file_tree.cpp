// Windows back end of the file-tree helpers: attributes and reparse points,
// final path names, FindFirstFileW walks, an owner-only access list.
#include "platform/file_tree.h"

#include <cstring>
#include <memory>
#include <vector>

#include "platform/paths.h"
#include "platform/win32/current_user.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"
// After windows.h, which they need.
// clang-format off
#include <sddl.h>
#include <winioctl.h>
// clang-format on

namespace kst::platform {

namespace {

// The reparse bit is tested first because a junction or folder link also carries the directory
// bit. Such entries count as links, so walk never enters them.
EntryKind kind_of(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return EntryKind::link;
  }
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::folder : EntryKind::file;
}

// Only the exact names "." and ".." match; other names starting with a dot are real entries.
bool is_dot_or_dot_dot(const wchar_t* name) {
  return (name[0] == L'.' && name[1] == L'\0') || (name[0] == L'.' && name[1] == L'.' && name[2] == L'\0');
}

// Search handles mark failure with INVALID_HANDLE_VALUE rather than null, and are closed by
// FindClose.
struct FindHandleTraits {
  using Handle = HANDLE;
  static Handle invalid() noexcept { return INVALID_HANDLE_VALUE; }
  static bool valid(Handle handle) noexcept { return handle != INVALID_HANDLE_VALUE; }
  static void close(Handle handle) noexcept { FindClose(handle); }
};

// Calls visit for each entry of one folder; false when it cannot be listed.
template <typename Visit>
bool list_folder(const std::wstring& folder, Visit visit) {
  WIN32_FIND_DATAW found = {};
  const UniqueHandle<FindHandleTraits> search(FindFirstFileW((folder + L"\\*").c_str(), &found));
  if (!search) {
    // No match at all counts as an empty listing; a folder that cannot be opened fails.
    return GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  do {
    if (!is_dot_or_dot_dot(found.cFileName)) {
      visit(join_path(folder, found.cFileName), found.dwFileAttributes);
    }
  } while (FindNextFileW(search.get(), &found));
  // The loop ends when FindNextFileW fails, and only ERROR_NO_MORE_FILES means the listing ran to
  // its end.
  return GetLastError() == ERROR_NO_MORE_FILES;
}

// Visits depth first, each folder before its contents. Once stopped is set, by visit returning
// false or by a subfolder that cannot be listed, the remaining entries at every level are skipped.
// The result says only whether this folder itself was listed.
bool walk(const std::wstring& folder, const std::function<bool(const std::wstring&, EntryKind)>& visit,
          bool& stopped) {
  bool listed = list_folder(folder, [&](const std::wstring& path, DWORD attributes) {
    if (stopped) {
      return;
    }
    const EntryKind kind = kind_of(attributes);
    if (!visit(path, kind)) {
      stopped = true;
      return;
    }
    if (kind == EntryKind::folder && !walk(path, visit, stopped)) {
      stopped = true;
    }
  });
  return listed;
}

// Read-only is cleared first so the delete calls below are not refused for it. An entry that is
// already gone counts as removed.
bool remove_entry(const std::wstring& path, DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    SetFileAttributesW(path.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
      bool ok = true;
      // A junction or a folder link is removed itself, never entered.
      list_folder(path, [&ok](const std::wstring& entry, DWORD entry_attributes) {
        // The removal runs before "&& ok", so every child is tried even after one fails. Any
        // failure leaves this folder in place.
        ok = remove_entry(entry, entry_attributes) && ok;
      });
      if (!ok) {
        return false;
      }
    }
    return RemoveDirectoryW(path.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
  }
  return DeleteFileW(path.c_str()) != FALSE || GetLastError() == ERROR_FILE_NOT_FOUND;
}

// The start of a symbolic link's reparse data (the layout Windows documents
// as REPARSE_DATA_BUFFER, which the Windows SDK keeps in a driver header).
struct SymbolicLinkReparseHeader {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_name_offset;
  WORD substitute_name_length;
  WORD print_name_offset;
  WORD print_name_length;
  // Only symbolic-link data carries this field; junction data does not, which is why the tag is
  // checked too.
  ULONG flags;
};

constexpr ULONG kSymbolicLinkRelative = 1;  // SYMLINK_FLAG_RELATIVE

}  // namespace

// Opens the reparse point itself rather than what it leads to, and reads its raw reparse data. It
// answers true only for a symbolic link whose relative flag is set; junctions, absolute links,
// plain entries and every failure give false.
bool link_target_is_relative(std::wstring_view path) noexcept {
  try {
    const UniqueFileHandle link(
        CreateFileW(std::wstring(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!link) {
      return false;
    }
    std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
    DWORD size = 0;
    if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &size, nullptr) ||
        size < sizeof(SymbolicLinkReparseHeader)) {
      return false;
    }
    SymbolicLinkReparseHeader header = {};
    // The header is copied out rather than cast, since the byte buffer gives no alignment for its
    // fields.
    std::memcpy(&header, buffer.data(), sizeof(header));
    return header.tag == IO_REPARSE_TAG_SYMLINK && (header.flags & kSymbolicLinkRelative) != 0;
  } catch (...) {
    return false;
  }
}

EntryKind entry_kind(std::wstring_view path) noexcept {
  try {
    const DWORD attributes = GetFileAttributesW(std::wstring(path).c_str());
    // Any failure to read attributes, access denied included, is reported as missing.
    return attributes == INVALID_FILE_ATTRIBUTES ? EntryKind::missing : kind_of(attributes);
  } catch (...) {
    return EntryKind::missing;
  }
}

// Opening with no access rights and without the reparse flag follows links, so the final name is
// that of the resolved target.
std::wstring real_path(std::wstring_view path) {
  const UniqueFileHandle file(CreateFileW(std::wstring(path).c_str(), 0,
                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    return {};
  }
  std::vector<wchar_t> buffer(32768);
  const DWORD length = GetFinalPathNameByHandleW(file.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
  // A result not smaller than the buffer is the size it would need; such a name is treated as
  // unreadable.
  if (length == 0 || length >= buffer.size()) {
    return {};
  }
  std::wstring final_path(buffer.data(), length);
  // The extended prefixes are dropped: \\?\UNC\server\share\x becomes \\server\share\x, and
  // \\?\C:\x becomes C:\x.
  if (final_path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    return L"\\\\" + final_path.substr(8);
  }
  if (final_path.rfind(L"\\\\?\\", 0) == 0) {
    return final_path.substr(4);
  }
  return final_path;
}

bool for_each_entry(std::wstring_view root,
                    const std::function<bool(const std::wstring&, EntryKind)>& visit) {
  bool stopped = false;
  // Returns whether root itself was listed, even when the walk stopped early.
  return walk(std::wstring(root), visit, stopped);
}

bool remove_tree(std::wstring_view path) noexcept {
  try {
    const std::wstring native(path);
    const DWORD attributes = GetFileAttributesW(native.c_str());
    // A path that does not exist counts as already removed. The attributes read here decide
    // between file, folder and link.
    return attributes == INVALID_FILE_ATTRIBUTES || remove_entry(native, attributes);
  } catch (...) {
    return false;
  }
}

bool free_disk_space(std::wstring_view path, std::uint64_t& bytes) noexcept {
  try {
    const std::wstring probe = nearest_existing_path(path);
    ULARGE_INTEGER available = {};
    if (probe.empty() || !GetDiskFreeSpaceExW(probe.c_str(), &available, nullptr, nullptr)) {
      return false;
    }
    // This is the number of bytes free to this caller, which a quota can make smaller than the
    // volume's free total. bytes is left untouched on failure.
    bytes = available.QuadPart;
    return true;
  } catch (...) {
    return false;
  }
}

std::wstring volume_name(std::wstring_view path) {
  const std::wstring probe = nearest_existing_path(path);
  wchar_t volume[MAX_PATH + 1] = {};
  if (probe.empty() || !GetVolumePathNameW(probe.c_str(), volume, MAX_PATH)) {
    return {};
  }
  std::wstring name = volume;
  // "D:\" is shown as "D:", "\\server\share\" without its last separator.
  while (name.size() > 1 && (name.back() == L'\\' || name.back() == L'/')) {
    name.pop_back();
  }
  return name;
}

bool make_private_folder(std::wstring_view path, std::wstring& problem) {
  const std::wstring native(path);
  const std::wstring sid = current_user_sid();
  // Full access for this user alone, inherited by what is made inside, and
  // nothing inherited from the folder above.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + sid + L")";
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  // An empty SID is refused before conversion, since the list would then name no user.
  if (sid.empty() || !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                           &descriptor, nullptr)) {
    problem = L"cannot describe an access list for this user";
    return false;
  }
  // The descriptor stays owned until return because SetFileSecurityW below still uses it.
  const std::unique_ptr<void, LocalMemoryDeleter> owned(descriptor);
  SECURITY_ATTRIBUTES security = {};
  security.nLength = sizeof(security);
  security.lpSecurityDescriptor = descriptor;
  // A new folder gets the owner-only list at creation, so it is never open to others even briefly.
  if (CreateDirectoryW(native.c_str(), &security)) {
    return true;
  }
  // ERROR_ALREADY_EXISTS also comes for an existing file, hence the kind check next.
  if (GetLastError() != ERROR_ALREADY_EXISTS) {
    problem = L"cannot create " + native;
    return false;
  }
  // A junction or link in the way counts as a link here and is refused rather than given the new
  // list.
  if (entry_kind(native) != EntryKind::folder) {
    problem = native + L" is not a folder";
    return false;
  }
  // A folder made before (by an earlier Hub, or by someone else): it gets
  // the same owner-only list, or it is not used.
  if (!SetFileSecurityW(native.c_str(), DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                        descriptor)) {
    problem = L"cannot close " + native + L" to other users";
    return false;
  }
  return true;
}

}  // namespace kst::platform
