/*
 * Checks what an extraction produced before it is used. check_extracted_tree walks every entry and
 * stops at the first link that is absolute, broken or resolves outside the folder's real path. It
 * also stops at any entry other than a file, folder or link. is_regular_file_inside checks a
 * single path against the same real root.
 */
#include "install/extracted_tree_check.h"

#include "platform/file_tree.h"

namespace kst {

namespace {

std::wstring relative_to(const std::wstring& path, const std::wstring& folder) {
  // std::min keeps substr in range. Example: C:\x\a\b under C:\x becomes \a\b, then a\b once the
  // separators are stripped.
  std::wstring relative = path.substr(std::min(path.size(), folder.size()));
  while (!relative.empty() && (relative.front() == L'/' || relative.front() == L'\\')) {
    relative.erase(relative.begin());
  }
  return relative;
}

}  // namespace

std::wstring check_extracted_tree(const std::wstring& folder) {
  const std::wstring root = platform::real_path(folder);
  if (root.empty()) {
    return L"Failed to check the extracted files in " + folder + L".";
  }
  std::wstring problem;
  const bool listed =
      platform::for_each_entry(folder, [&](const std::wstring& path, platform::EntryKind kind) {
        if (kind == platform::EntryKind::link) {
          // An absolute target (a junction always) would lead out of the folder
          // once it is renamed into place, even when it leads inside now.
          const std::wstring target = platform::real_path(path);
          if (!platform::link_target_is_relative(path) || target.empty() ||
              !platform::path_is_inside(target, root)) {
            problem = L"The archive holds a link that leads outside the installation folder: " +
                      relative_to(path, folder) + L".";
            return false;
          }
        } else if (kind != platform::EntryKind::file && kind != platform::EntryKind::folder) {
          problem = L"The archive holds an entry that is neither a file nor a folder: " +
                    relative_to(path, folder) + L".";
          return false;
        }
        return true;
      });
  // A walk that stopped with no problem set failed by itself, and that counts as a failed check,
  // not a pass.
  if (!listed && problem.empty()) {
    return L"Failed to check the extracted files in " + folder + L".";
  }
  return problem;
}

bool is_regular_file_inside(const std::wstring& path, const std::wstring& folder) {
  // Rejects a link here, before real_path would resolve it to what it leads to.
  if (platform::entry_kind(path) != platform::EntryKind::file) {
    return false;
  }
  const std::wstring real = platform::real_path(path);
  const std::wstring root = platform::real_path(folder);
  return !real.empty() && !root.empty() && platform::path_is_inside(real, root);
}

}  // namespace kst
