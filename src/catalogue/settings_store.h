#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "catalogue/settings_reader.h"

namespace kst {

// Loads and saves the catalogue in settings.json. Stateless.
class SettingsStore {
 public:
  // %APPDATA%\Kestrune\Hub\settings.json (the roaming data folder of
  // platform/environment.h); empty when there is none.
  std::wstring settings_file_path() const;

  bool save_settings(const LoadedSettings& settings, std::wstring& error) const;
  bool save_settings(const std::vector<ProjectEntry>& projects, const std::vector<EngineEntry>& engines,
                     std::wstring& error) const;

  // The file's bytes; false when there are none to read, with failure's
  // state saying whether the file is absent or there but unreadable.
  bool read_settings_bytes(std::string& bytes, LoadedSettings& failure) const;
};

// Marks each entry available when its project.godot or its executable is
// there.
void mark_available(std::vector<ProjectEntry>& projects, std::vector<EngineEntry>& engines);

// The whole file as save_settings writes it.
std::string format_settings_text(const LoadedSettings& settings);
std::string format_settings_text(const std::vector<ProjectEntry>& projects,
                                 const std::vector<EngineEntry>& engines);

// A value as the file holds it: JSON's escapes for the characters that need
// one (control characters included), every other character outside ASCII as
// UTF-8 (a lone surrogate of a name that is not valid text as its three
// bytes, so that it comes back).
std::string escape_settings_text(std::wstring_view text);
// JSON's escapes undone, then the bytes decoded as escape_settings_text
// wrote them (bytes that are not UTF-8 in the ANSI code page).
std::wstring unescape_settings_text(std::string_view bytes);
// Bytes with no escapes in them (a string the JSON reader decoded already).
std::wstring decode_settings_bytes(std::string_view bytes);

// One entry's object line, without the trailing comma and line end.
std::string format_project_line(const ProjectEntry& project);
std::string format_engine_line(const EngineEntry& engine);

}  // namespace kst
