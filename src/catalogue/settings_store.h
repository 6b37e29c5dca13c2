#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_entries.h"

namespace kst {

// The catalogue as read back from settings.json.
struct LoadedSettings {
  std::vector<ProjectEntry> projects;
  std::vector<EngineEntry> engines;
  std::wstring api_base_url;  // always the built-in default origin
};

// Loads and saves the catalogue in settings.json. Stateless.
class SettingsStore {
 public:
  // %APPDATA%\Kestrune\Hub\settings.json (the roaming data folder of
  // platform/environment.h); empty when there is none.
  std::wstring settings_file_path() const;

  bool save_settings(const std::vector<ProjectEntry>& projects, const std::vector<EngineEntry>& engines,
                     std::wstring& error) const;

  // Never fails: every problem yields fewer (or no) entries.
  LoadedSettings load_settings() const;

  // The entries as the file holds them, without looking at any of their
  // paths (available stays false): for a caller that checks them all right
  // afterwards anyway, as the start-up's refresh does.
  LoadedSettings read_settings() const;
};

// The whole file as save_settings writes it.
std::string format_settings_text(const std::vector<ProjectEntry>& projects,
                                 const std::vector<EngineEntry>& engines);

// The entries written in the bytes of a settings file, in file order, with
// available left false (the load tests each path afterwards).
LoadedSettings parse_settings_text(std::string_view bytes);

std::string escape_settings_text(std::wstring_view text);
std::wstring unescape_settings_text(std::string_view bytes);

// One entry's object line, without the trailing comma and line end.
std::string format_project_line(const ProjectEntry& project);
std::string format_engine_line(const EngineEntry& engine);

}  // namespace kst
