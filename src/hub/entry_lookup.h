#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "install/install_records.h"
#include "platform/file_identity.h"

// Which registered entry a user means, from a path in any of its written
// forms or a word typed at the command line. Both front ends ask here: a
// folder dropped on the window and the same folder typed at the command line
// name the same entry.
namespace kst {

// One file or folder, to find again under any written form: a path is it
// when written alike, or when both open to the same object (another case
// where case does not matter, a link). Its identity is read once.
class SameObject {
 public:
  explicit SameObject(const std::wstring& path);
  bool is(const std::wstring& other) const;

 private:
  std::wstring path_;
  std::optional<platform::FileIdentity> identity_;
};

// The registered project a path names: its folder with or without a
// separator at the end, its project.godot, another case of it where case
// does not matter, or a link to it. None when no registered project is it.
std::optional<std::size_t> find_registered_project(const std::vector<ProjectEntry>& projects,
                                                   const std::wstring& path);

// The registered editor whose executable a path names, however written.
std::optional<std::size_t> find_registered_editor(const std::vector<EngineEntry>& engines,
                                                  const std::wstring& path);

// One entry a word names, or why there is not exactly one.
struct EntryChoice {
  std::optional<std::size_t> index;
  std::wstring problem;  // "No registered project matches ..." or "More than one ..."
};

// The project a word names: its folder in any form (relative to the current
// folder too), else its name.
[[nodiscard]] EntryChoice find_project(const std::vector<ProjectEntry>& projects, const std::wstring& word);

// The editor a word names: its executable in any form, else its name, else
// its exact version text (or the folder name an install of that version
// gets), else an available editor of that major.minor. With first_of_many
// the first of several is taken (the editor to open with); without, several
// are a problem (the editor to remove).
[[nodiscard]] EntryChoice find_editor(const std::vector<EngineEntry>& engines, const std::wstring& word,
                                      bool first_of_many);

// The editors an uninstall's word names: by the exact version text (as
// detected, or as the Hub's record of its install has it), or by the
// executable itself however written. Nothing looser: what goes is deleted.
std::vector<std::size_t> find_editors_to_uninstall(const std::vector<EngineEntry>& engines,
                                                   const std::vector<InstallRecord>& records,
                                                   const std::wstring& word);

// A path typed relative to the current folder, made absolute; as given when
// that fails.
std::wstring absolute_path(const std::wstring& text);

}  // namespace kst
