/*
 * Tells whether a path lies inside a folder by comparing text alone, and walks up from a path to
 * the nearest entry that exists.
 */
#include "platform/file_tree.h"

#include "platform/paths.h"

namespace kst::platform {

namespace {

bool is_separator(wchar_t c) { return c == L'/' || c == L'\\'; }

}  // namespace

bool path_is_inside(std::wstring_view path, std::wstring_view folder) {
  while (folder.size() > 1 && is_separator(folder.back())) {
    folder.remove_suffix(1);
  }
  if (folder.empty() || path.substr(0, folder.size()) != folder) {
    return false;
  }
  // Trailing separators were dropped above, but a root such as "/" keeps its own. With folder
  // "/a", both "/a" and "/a/b" qualify but "/ab" does not. A root folder matches anything that
  // starts with it.
  return path.size() == folder.size() || is_separator(path[folder.size()]) || is_separator(folder.back());
}

std::wstring nearest_existing_path(std::wstring_view path) {
  std::wstring probe(path);
  for (int up = 0; up < 256 && !probe.empty() && entry_kind(probe) == EntryKind::missing; ++up) {
    const std::wstring parent = parent_path(probe);
    if (parent == probe) {
      break;
    }
    probe = parent;
  }
  return probe;
}

}  // namespace kst::platform
