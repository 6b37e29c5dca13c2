#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kst {

// A path the window takes in from outside: dropped on it, or handed over by
// a second start of the program ("KestruneHub.exe C:\Games\Foo").
struct TakenPath {
  enum class Kind { project_folder, editor, unknown };
  Kind kind = Kind::unknown;
  // The project's folder (a project.godot file stands for its folder), or
  // the editor executable; the path as given for an unknown one.
  std::wstring path;
};

// A folder is a project folder (registering it checks its project.godot); a
// file named project.godot stands for its folder; an .exe is an editor.
TakenPath classify_taken_path(const std::wstring& path);

// The project folder a path a user gives names, however it is written: a
// project.godot file stands for its folder, and separators at the end go
// (a root folder keeps its own), so that "Foo", "Foo/" and
// "Foo/project.godot" register one folder under one spelling.
std::wstring project_folder_of(const std::wstring& path);

// The path a second start hands over: its first argument made absolute
// against its own current folder; none without an argument.
std::optional<std::wstring> path_to_hand_over(std::wstring_view command_line,
                                              const std::wstring& current_folder);

// What a start of the window program asks: a path to take in (registered,
// or selected when it is already), or with "--open PATH", as the shell
// starts it for a double-clicked project file, a project to open.
struct StartRequest {
  std::wstring path;
  bool open = false;
};

// The request of a start's command line, its path made absolute against its
// own current folder; none without a path. A plain path is what
// path_to_hand_over gives.
std::optional<StartRequest> start_request(std::wstring_view command_line, const std::wstring& current_folder);

// Why the Hub does not open this path as a project: it opens files named
// project.godot only (the shell hands it any .godot file). Empty for one.
std::wstring open_request_problem(const std::wstring& path);

// What a WM_COPYDATA from a second start carries: UTF-16 text of at most
// 32,767 characters with no NUL inside. None for anything else.
inline constexpr unsigned long kHandOverPathTag = 0x4B535450;  // "KSTP"
std::optional<std::wstring> read_handed_over_path(unsigned long tag, const void* data, std::size_t bytes);

// The same text under this tag is a project file to open ("--open").
inline constexpr unsigned long kHandOverOpenTag = 0x4B53544F;  // "KSTO"
// A path to take (kHandOverPathTag) or a project file to open
// (kHandOverOpenTag); none for anything else.
std::optional<StartRequest> read_handed_over(unsigned long tag, const void* data, std::size_t bytes);

}  // namespace kst
