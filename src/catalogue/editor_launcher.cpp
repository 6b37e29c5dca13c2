/*
 * Builds the editor's command lines and starts the editor as a detached process, after checking
 * its inputs. Each launch method runs its checks in order and stops at the first failure, leaving
 * a message in error. Only the last step, launch_command_line, starts a process, and it gives the
 * shared launch-failed message when that fails.
 */
#include "catalogue/editor_launcher.h"

#include "catalogue/engine_editor_interface.h"
#include "platform/command_line.h"
#include "platform/detached_process.h"
#include "platform/paths.h"

namespace kst {

namespace {

constexpr wchar_t kLaunchFailed[] = L"Failed to launch the selected engine.";

}  // namespace

std::wstring open_project_command_line(std::wstring_view editor_exe_path, std::wstring_view project_folder) {
  // The quoted executable, then the fixed open arguments, then the quoted folder, so the folder is
  // the value that follows --path.
  return platform::quote_program_name(editor_exe_path) + kOpenProjectArguments +
         platform::quote_command_line_argument(project_folder);
}

std::wstring new_project_command_line(std::wstring_view editor_exe_path) {
  return platform::quote_program_name(editor_exe_path) + kNewProjectArguments;
}

bool EditorLauncher::launch_project(const std::wstring& editor_exe_path, const std::wstring& project_folder,
                                    std::wstring& error) const {
  if (!platform::path_exists(editor_exe_path)) {
    error = L"Selected editor executable does not exist.";
    return false;
  }
  // The folder is accepted only if the project file exists inside it; a folder without one never
  // reaches the editor.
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
  // Same rule as in launch_project; there is no folder to check for a new project.
  if (editor_exe_path.find(L'"') != std::wstring::npos) {
    error = kLaunchFailed;
    return false;
  }
  return launch_command_line(new_project_command_line(editor_exe_path), error);
}

bool EditorLauncher::launch_command_line(const std::wstring& command_line, std::wstring& error) const {
  // Failing to start gives no cause, so every such failure reads alike.
  if (!platform::start_detached_process(command_line)) {
    error = kLaunchFailed;
    return false;
  }
  return true;
}

}  // namespace kst
