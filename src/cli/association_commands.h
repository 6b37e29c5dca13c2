#pragma once

#include <string>
#include <vector>

// `kestrune-hub associate [--remove]`: project files (project.godot) open
// with the Hub's window program beside this one, for the current user
// (hub/file_association.h). It needs neither the catalogue nor the feed.
namespace kst {

// arguments are those after "associate". Returns the program's exit code.
int associate_command(const std::vector<std::wstring>& arguments);

}  // namespace kst
