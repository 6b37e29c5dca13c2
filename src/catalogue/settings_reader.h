#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_entries.h"

namespace kst {

// How far settings.json could be read. Only a file read whole may be saved
// over as it is: the entries of a damaged one that could not be read would
// be lost, and an unreadable one is never written at all.
enum class SettingsFileState {
  absent,      // no file, or one holding nothing but white space
  read,        // read whole
  damaged,     // read, but not all of it understood: what could be read is here
  unreadable,  // there, but its bytes could not be read
};

// The catalogue as read back from settings.json.
struct LoadedSettings {
  std::vector<ProjectEntry> projects;
  std::vector<EngineEntry> engines;
  // Folders of projects the user removed that the editor's own project list
  // still names: the import passes them over.
  std::vector<std::wstring> dismissed_projects;
  // Top-level members the Hub does not know, each as JSON text
  // ("\"theme\":\"dark\""), written back after its own.
  std::vector<std::string> other_members;
  SettingsFileState state = SettingsFileState::absent;
  // Why the file is damaged or unreadable, for the user.
  std::wstring problem;
};

// The catalogue written in the bytes of a settings file, in file order, with
// available left false (the load tests each path afterwards). Read as JSON;
// bytes that are not valid JSON are searched for entries in the form the Hub
// writes them, and state is damaged.
LoadedSettings parse_settings_text(std::string_view bytes);

// The fallback alone: every entry in the form the Hub writes it, wherever it
// stands in the bytes (valid JSON or not).
LoadedSettings search_settings_entries(std::string_view bytes);

}  // namespace kst
