#pragma once

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

// Finds the catalogue's objects in the text of settings.json. An object counts
// only in the form the Hub writes it: the three keys in order, each value a
// double-quoted string, no white space between the tokens. In the terms of a
// regular expression (ECMAScript, searched, successive matches without
// overlap), a project object is
//   \{"name":"((?:\\.|[^"])*)","project_root_path":"((?:\\.|[^"])*)","expected_engine_version":"((?:\\.|[^"])*)"\}
// and an engine object the same with display_name, editor_exe_path and
// engine_version. The scanner finds exactly those matches with the same
// captures, in time linear in the text, however long the values and however
// an object before them is damaged.
namespace kst {

inline constexpr char kProjectObjectPattern[] =
    R"re(\{"name":"((?:\\.|[^"])*)","project_root_path":"((?:\\.|[^"])*)","expected_engine_version":"((?:\\.|[^"])*)"\})re";
inline constexpr char kEngineObjectPattern[] =
    R"re(\{"display_name":"((?:\\.|[^"])*)","editor_exe_path":"((?:\\.|[^"])*)","engine_version":"((?:\\.|[^"])*)"\})re";

using SettingsObjectKeys = std::array<std::string_view, 3>;
inline constexpr SettingsObjectKeys kProjectObjectKeys = {"name", "project_root_path",
                                                          "expected_engine_version"};
inline constexpr SettingsObjectKeys kEngineObjectKeys = {"display_name", "editor_exe_path", "engine_version"};

// One object: where it stands and its three values as written (escaped).
struct SettingsObject {
  std::size_t position = 0;
  std::size_t length = 0;
  std::array<std::string_view, 3> values;
};

// Every object with these keys, left to right; the views point into text.
std::vector<SettingsObject> find_settings_objects(std::string_view text, const SettingsObjectKeys& keys);

}  // namespace kst
