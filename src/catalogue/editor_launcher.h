#pragma once

#include <string>

namespace kst {

// Starts the editor as a separate, independent process, never waited for.
class EditorLauncher {
 public:
  bool launch_project(const std::wstring& editor_exe_path, const std::wstring& project_folder,
                      std::wstring& error) const;
  bool launch_new_project(const std::wstring& editor_exe_path, std::wstring& error) const;
  bool launch_command_line(const std::wstring& command_line, std::wstring& error) const;
};

}  // namespace kst
