#pragma once

#include <cstdint>
#include <string>

// Uninstalling an editor the Hub installed: its folder is deleted without
// following a link out of it, and its partial downloads go too. An editor the
// Hub did not install is never deleted, only unregistered.
namespace kst {

// An editor folder the Hub made.
struct InstalledEditorFolder {
  std::wstring folder;   // "kestrune-" + version, holding the editor
  std::wstring version;  // the version its marker names
};

// Whether the editor at editor_exe_path is one the Hub installed: a regular
// file with the Hub's version marker beside it (a regular file too), inside
// a folder named release_install_folder_name(marker text) that is the
// executable's own folder or one above it, every step from that folder down
// to the executable a real folder (no link). Fills found when it is.
bool find_installed_editor_folder(const std::wstring& editor_exe_path, InstalledEditorFolder& found);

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
// state names this version.
void discard_partial_downloads_of(const std::wstring& version);

}  // namespace kst
