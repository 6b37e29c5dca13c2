#pragma once

#include <string>
#include <string_view>

namespace kst {

// Starts the editor as a separate, independent process, never waited for.
class EditorLauncher {
 public:
  bool launch_project(const std::wstring& editor_exe_path, const std::wstring& project_folder,
                      std::wstring& error) const;
  bool launch_new_project(const std::wstring& editor_exe_path, std::wstring& error) const;
  bool launch_command_line(const std::wstring& command_line, std::wstring& error) const;
};

// The command lines the editor receives. Each path stands between double
// quotes; backslashes that end the project folder are doubled so that the
// closing quote still closes it.
std::wstring open_project_command_line(std::wstring_view editor_exe_path, std::wstring_view project_folder);
std::wstring new_project_command_line(std::wstring_view editor_exe_path);

}  // namespace kst
