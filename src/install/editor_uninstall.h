#pragma once

#include <cstdint>
#include <string>

// Uninstalling an editor the Hub installed: its folder is deleted without
// following a link out of it, and its partial downloads go too. Which folder
// is the Hub's to delete is decided from its install records
// (install/install_records.h), never from what lies in the folder.
namespace kst {

// An editor folder the Hub made.
struct InstalledEditorFolder {
  std::wstring folder;   // the install folder its record names
  std::wstring version;  // the version its record names
};

// The bytes of the regular files in folder and below; links are neither
// counted nor followed.
std::uint64_t folder_size(const std::wstring& folder);

// "350.2 MB", "12 KB", "0 bytes": a size as a user reads it.
std::wstring size_text(std::uint64_t bytes);

// Deletes the folder with everything in it (a link inside is removed
// itself, never what it leads to), then the partial downloads kept for that
// version. False with error set when the folder could not be removed whole.
bool delete_installed_editor(const InstalledEditorFolder& editor, std::wstring& error);

// Removes the partial downloads in the Hub's downloads folder whose resume
// state names this version, except those an install that still runs has
// claimed (it continues or removes them itself).
void discard_partial_downloads_of(const std::wstring& version);

}  // namespace kst
