#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Folders the Hub fills from an archive, looked at without ever following a
// link: an archive's links are checked before anything is written through
// them, and what an install made is removed without reaching beyond it.
namespace kst::platform {

enum class EntryKind {
  missing,
  file,
  folder,
  link,  // a symbolic link (POSIX), or any reparse point: symbolic link or junction (Windows)
  other,
};

// What is at the path itself (a link is not followed).
EntryKind entry_kind(std::wstring_view path) noexcept;

// The absolute path of what the path leads to, every link followed; empty
// when it leads nowhere (a missing file, a dangling link).
std::wstring real_path(std::wstring_view path);

// Whether the link at path names its target relative to its own folder (the
// only kind that still leads to the same place once the folder around it is
// renamed). False for an absolute target, a junction, or no link.
bool link_target_is_relative(std::wstring_view path) noexcept;

// Whether path is folder or lies below it (both absolute, links resolved),
// comparing whole elements.
bool path_is_inside(std::wstring_view path, std::wstring_view folder);

// Calls visit for every entry below root, depth first, with its kind; a link
// is reported and never entered. Stops early when visit returns false. False
// when a folder could not be listed.
bool for_each_entry(std::wstring_view root, const std::function<bool(const std::wstring&, EntryKind)>& visit);

// Removes a file, a link or a folder with everything in it; a link is
// removed itself, never what it leads to. A missing path is no error.
bool remove_tree(std::wstring_view path) noexcept;

// The path itself when something is there, else the nearest folder above
// it that exists; empty when none does.
std::wstring nearest_existing_path(std::wstring_view path);

// The free space for this user on the volume that holds path (or would hold
// it: the nearest folder above that exists is asked).
bool free_disk_space(std::wstring_view path, std::uint64_t& bytes) noexcept;

// The name of the volume that holds path (or would hold it), as the user
// knows it: "D:" on Windows, the mount point elsewhere; empty when unknown.
std::wstring volume_name(std::wstring_view path);

// Creates a folder only this user may enter, or checks one that is there:
// POSIX: mode 0700, owned by this user, not a link; Windows: an access list
// that grants this user alone, not a reparse point. False with a sentence for
// the log in problem when it cannot be had.
bool make_private_folder(std::wstring_view path, std::wstring& problem);

}  // namespace kst::platform
