#pragma once

// What the Hub relies on from the Kestrune editor, an outside program.
namespace kst {

// A registered or installed editor is found under exactly this file name.
inline constexpr wchar_t kEditorExecutableName[] = L"kestrune.editor.exe";

// Version marker beside the editor executable (written by the installer).
inline constexpr wchar_t kVersionMarkerName[] = L"kestrune.version";

// The engine's source version file, one folder above the editor's folder.
inline constexpr wchar_t kEngineSourceVersionName[] = L"version.py";

// A project folder holds this file.
inline constexpr wchar_t kProjectFileName[] = L"project.godot";

// Editor arguments: open the project in the folder after --path; start the
// project manager for a new project.
inline constexpr wchar_t kOpenProjectArguments[] = L" -e --path ";
inline constexpr wchar_t kNewProjectArguments[] = L" -p --new-project";

}  // namespace kst
