#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "install/install_records.h"
#include "platform/file_identity.h"

// The sizes of the editors the Hub installed, measured once and kept in
// folder_sizes.json beside settings.json. Walking an editor's tens of
// thousands of files takes seconds; a folder whose file identity and
// modification time are as they were when it was measured is not walked
// again.
//
// A folder's modification time changes when an entry directly in it is
// added, removed or renamed, not when a file deep inside changes. For an
// install the Hub made (an editor's files are not edited in place) that is
// accepted: the size shown may lag behind such a change until the folder
// itself changes.
namespace kst {

// One measured folder: which it is, as it was when measured, and its size.
struct FolderSizeEntry {
  std::wstring folder;              // as it was asked for (for people reading the file)
  platform::FileIdentity identity;  // of the folder
  // The folder's last-write time in the system's own ticks
  // (platform/folder_stamp.h): only ever compared for equality.
  std::uint64_t modified = 0;
  std::uint64_t size = 0;  // bytes of the regular files in it and below
};

inline constexpr wchar_t kFolderSizesName[] = L"folder_sizes.json";

// folder_sizes.json in the folder of the settings file.
std::wstring folder_sizes_path(const std::wstring& settings_file_path);

// The file's text: a JSON object whose "folders" array holds one object per
// entry (numbers as decimal text, paths in UTF-8 or WTF-8).
std::string format_folder_sizes(const std::vector<FolderSizeEntry>& entries);

// Reads format_folder_sizes's text. False (and no entries) when the bytes
// are no such document; an entry that lacks a field or holds a wrong one is
// left out.
bool parse_folder_sizes(std::string_view bytes, std::vector<FolderSizeEntry>& entries);

// The cache file, read once at construction (a missing or damaged file is
// an empty cache, rebuilt as sizes are measured). Used on one thread.
class FolderSizeCache {
 public:
  explicit FolderSizeCache(std::wstring file);

  // The folder's size: the cached one when its identity and modification
  // time are unchanged, else measured (never following a link) and kept.
  std::uint64_t size_of(const std::wstring& folder);

  // Writes the file when a size was measured or an entry dropped since it
  // was read; the entries kept are those asked for and those whose folder
  // is still as measured. False when it could not be written.
  bool save();

  std::size_t hits() const { return hits_; }
  std::size_t misses() const { return misses_; }

 private:
  std::wstring file_;
  std::vector<FolderSizeEntry> entries_;
  std::vector<bool> asked_;  // per entry: asked for since the file was read
  bool changed_ = false;
  std::size_t hits_ = 0;
  std::size_t misses_ = 0;
};

// The size of each registered editor the Hub installed (its record's
// install folder), in the catalogue's order; none for an editor registered
// by hand. Sizes come from the cache file at cache_file, which is updated.
std::vector<std::optional<std::uint64_t>> installed_editor_sizes(const std::vector<EngineEntry>& engines,
                                                                 const std::vector<InstallRecord>& records,
                                                                 const std::wstring& cache_file);

}  // namespace kst
