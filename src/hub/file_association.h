#pragma once

#include <string>
#include <string_view>

#include "platform/classes_registry.h"

// Opening project files (project.godot) with the Hub, for the current user.
//
// Windows associates files by extension, so the Hub takes the ".godot"
// extension: HKCU\Software\Classes\.godot's default value names the Hub's
// class, KestruneHub.Project, whose shell\open\command runs
// "<KestruneHub.exe>" --open "%1". The Hub then opens files named
// project.godot and says so for any other .godot file.
//
// What .godot held before is kept under the Hub's class, verbatim (type and
// bytes): PreviousDefault (absent when .godot had no default value) and
// ExtensionKeyExisted (1 or 0; its presence says the record is there).
// Removing puts that back, and deletes a .godot key the Hub made once
// nothing else is in it. When another program or the user has taken .godot
// since, their choice stays: only the Hub's own class goes.
namespace kst {

inline constexpr wchar_t kProjectExtension[] = L".godot";
inline constexpr wchar_t kProjectClass[] = L"KestruneHub.Project";
// The values under kProjectClass that keep what .godot held before.
inline constexpr wchar_t kPreviousDefaultValue[] = L"PreviousDefault";
inline constexpr wchar_t kExtensionKeyExistedValue[] = L"ExtensionKeyExisted";
// The window program, whose --open takes the file the shell hands it.
inline constexpr wchar_t kHubWindowProgramName[] = L"KestruneHub.exe";

enum class AssociationState {
  not_ours,            // .godot opens with something else, or nothing
  ours,                // .godot opens with the Hub's class, which runs this program
  ours_other_program,  // .godot opens with the Hub's class, which runs another copy of the Hub
};

// The command the shell runs for a project file: "<program>" --open "%1".
std::wstring association_command(std::wstring_view hub_program);

// How .godot is associated now, for the Hub program at hub_program.
[[nodiscard]] bool read_association(platform::ClassesRegistry& registry, std::wstring_view hub_program,
                                    AssociationState& state, std::wstring& error);

// What associating or removing did: done, and the text for the user (what
// changed, or what failed).
struct AssociationOutcome {
  bool done = false;
  std::wstring text;
};

// Makes .godot files open with hub_program. Repeating it changes nothing
// (the record of what was there first is kept); a .godot taken by the Hub's
// class for another copy of the Hub now runs this one.
AssociationOutcome associate_project_files(platform::ClassesRegistry& registry,
                                           std::wstring_view hub_program);

// Puts back what .godot held before the Hub took it (when it still is the
// Hub's) and removes the Hub's class.
AssociationOutcome remove_project_file_association(platform::ClassesRegistry& registry);

}  // namespace kst
