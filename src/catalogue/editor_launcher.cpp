#include "catalogue/editor_launcher.h"

#include "catalogue/engine_editor_interface.h"
#include "platform/detached_process.h"
#include "platform/paths.h"

namespace kst {

namespace {

constexpr wchar_t kLaunchFailed[] = L"Failed to launch the selected engine.";

}  // namespace

std::wstring quote_command_line_argument(std::wstring_view argument) {
  std::wstring quoted = L"\"";
  std::size_t slashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++slashes;
    } else if (c == L'"') {
      // Backslashes before a quote are doubled and the quote escaped; never
      // met in a Windows path, where a double quote is not allowed.
      quoted.append(slashes + 1, L'\\');
      slashes = 0;
    } else {
      slashes = 0;
    }
    quoted.push_back(c);
  }
  // Backslashes before the closing quote would escape it (D:\ would reach the
  // editor as D:" and swallow the rest): doubled, they read as themselves.
  quoted.append(slashes, L'\\');
  quoted.push_back(L'"');
  return quoted;
}

std::wstring open_project_command_line(std::wstring_view editor_exe_path, std::wstring_view project_folder) {
  std::wstring line = L"\"";
  line += editor_exe_path;
  line += L"\"";
  line += kOpenProjectArguments;
  line += quote_command_line_argument(project_folder);
  return line;
}

std::wstring new_project_command_line(std::wstring_view editor_exe_path) {
  std::wstring line = L"\"";
  line += editor_exe_path;
  line += L"\"";
  line += kNewProjectArguments;
  return line;
}

bool EditorLauncher::launch_project(const std::wstring& editor_exe_path, const std::wstring& project_folder,
                                    std::wstring& error) const {
  if (!platform::path_exists(editor_exe_path)) {
    error = L"Selected editor executable does not exist.";
    return false;
  }
  if (!platform::path_exists(platform::join_path(project_folder, kProjectFileName))) {
    error = L"Selected project path does not contain project.godot.";
    return false;
  }
  if (editor_exe_path.find(L'"') != std::wstring::npos) {
    // The program's name cannot carry a double quote on a command line; it
    // would be read as another, shorter path.
    error = kLaunchFailed;
    return false;
  }
  return launch_command_line(open_project_command_line(editor_exe_path, project_folder), error);
}

bool EditorLauncher::launch_new_project(const std::wstring& editor_exe_path, std::wstring& error) const {
  if (!platform::path_exists(editor_exe_path)) {
    error = L"Selected editor executable does not exist.";
    return false;
  }
  if (editor_exe_path.find(L'"') != std::wstring::npos) {
    error = kLaunchFailed;
    return false;
  }
  return launch_command_line(new_project_command_line(editor_exe_path), error);
}

bool EditorLauncher::launch_command_line(const std::wstring& command_line, std::wstring& error) const {
  if (!platform::start_detached_process(command_line)) {
    error = kLaunchFailed;
    return false;
  }
  return true;
}

}  // namespace kst
