#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_identity.h"

// The Hub's own account of the editors it installed, kept in installs.json
// beside settings.json. An editor is the Hub's to delete only when a record
// names its editor and its install folder is still the very folder the
// install made (the same file identity): a marker file can be copied and a
// folder name chosen by anyone, a record cannot be made by hand by accident.
namespace kst {

struct InstallRecord {
  std::wstring install_folder;      // the folder the install made, as it named it
  platform::FileIdentity identity;  // of that folder, right after the install made it
  std::wstring version;             // the release's version
  std::wstring editor_exe_path;     // the editor it registered
};

inline constexpr wchar_t kInstallRecordsName[] = L"installs.json";

// installs.json in the folder of the settings file.
std::wstring install_records_path(const std::wstring& settings_file_path);

// The file's text: a JSON object whose "installs" array holds one object per
// record (the identity's numbers as decimal text, paths in UTF-8, or WTF-8
// for a name that is not valid Unicode).
std::string format_install_records(const std::vector<InstallRecord>& records);

// Reads format_install_records's text (or any JSON of that shape). False when
// the bytes are no such document; an install entry that lacks a field or
// holds a wrong one is left out, the others are read.
bool parse_install_records(std::string_view bytes, std::vector<InstallRecord>& records);

// The records in the file at path; none when it is missing or unreadable.
std::vector<InstallRecord> read_install_records(const std::wstring& path);

// Replaces the file in one step (see platform/file_replace.h), making its
// folder when missing.
[[nodiscard]] bool write_install_records(const std::wstring& path, const std::vector<InstallRecord>& records);

// Whether the record still describes what is on disk: its install folder is
// a real folder (not a link) with the recorded identity, and its editor a
// regular file below it.
bool install_record_holds(const InstallRecord& record);

// The record of the editor at editor_exe_path (written the same way, or
// another path of the same file) that still holds; nullptr when there is
// none.
const InstallRecord* find_install_record(const std::vector<InstallRecord>& records,
                                         const std::wstring& editor_exe_path);

}  // namespace kst
