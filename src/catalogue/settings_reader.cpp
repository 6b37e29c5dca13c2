// Reading settings.json: as JSON first, so that a file written by any tool
// (indented, keys reordered, fields added) reads whole; the search for
// entries in the Hub's own form is the fallback for bytes that are not JSON,
// so that nothing a damaged file still shows is lost.
#include "catalogue/settings_reader.h"

#include <array>
#include <optional>

#include "catalogue/settings_objects.h"
#include "catalogue/settings_store.h"
#include "platform/json_document.h"

namespace kst {

namespace {

using platform::JsonValue;

bool is_blank(std::string_view bytes) { return bytes.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// The three values an entry must have (the first of a repeated key wins) and
// its other members as JSON text; false when a value is missing or no string.
bool read_entry(const JsonValue& item, const SettingsObjectKeys& keys, std::array<std::wstring, 3>& values,
                std::string& other_fields) {
  if (!item.is_object()) {
    return false;
  }
  for (std::size_t k = 0; k < keys.size(); ++k) {
    const JsonValue* value = item.find(keys[k]);
    if (value == nullptr || !value->is_string()) {
      return false;
    }
    values[k] = decode_settings_bytes(value->text);
  }
  for (const auto& [key, value] : item.members) {
    if (key != keys[0] && key != keys[1] && key != keys[2]) {
      if (!other_fields.empty()) {
        other_fields += ',';
      }
      other_fields += platform::json_string_literal(key) + ":" + platform::write_json(value);
    }
  }
  return true;
}

ProjectEntry project_from(std::array<std::wstring, 3>& values) {
  ProjectEntry project;
  project.name = std::move(values[0]);
  project.project_root_path = std::move(values[1]);
  project.expected_engine_version = parse_engine_version(values[2]);
  return project;
}

EngineEntry engine_from(std::array<std::wstring, 3>& values) {
  EngineEntry engine;
  engine.display_name = std::move(values[0]);
  engine.editor_exe_path = std::move(values[1]);
  engine.engine_version = parse_engine_version(values[2]);
  return engine;
}

// Reads the entries of one list; counts those that could not be read.
template <typename Entry, typename MakeEntry>
void read_list(const JsonValue* list, const SettingsObjectKeys& keys, MakeEntry make_entry,
               std::vector<Entry>& entries, std::size_t& unread) {
  if (list == nullptr) {
    return;
  }
  for (const JsonValue& item : list->items) {
    std::array<std::wstring, 3> values;
    std::string other_fields;
    if (!read_entry(item, keys, values, other_fields)) {
      ++unread;
      continue;
    }
    Entry entry = make_entry(values);
    entry.other_fields = std::move(other_fields);
    entries.push_back(std::move(entry));
  }
}

bool is_known_member(const std::string& key) {
  return key == "schema_version" || key == "projects" || key == "engines" || key == "dismissed_projects" ||
         key == "opened_with";
}

// A string member of a JSON object, decoded; nothing when it is missing or
// not a string.
std::optional<std::wstring> string_member(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  if (value == nullptr || !value->is_string()) {
    return std::nullopt;
  }
  return decode_settings_bytes(value->text);
}

// The editor each project was last opened with, and when: a record names its
// project by the folder as the project entry writes it. A record of a
// project no longer listed is left out (the next save drops it); one that
// is no object of three strings counts as unread.
void read_opened_with(const JsonValue& list, std::vector<ProjectEntry>& projects, std::size_t& unread) {
  for (const JsonValue& item : list.items) {
    const std::optional<std::wstring> folder =
        item.is_object() ? string_member(item, "project_root_path") : std::nullopt;
    const std::optional<std::wstring> editor =
        item.is_object() ? string_member(item, "editor_exe_path") : std::nullopt;
    const std::optional<std::wstring> when =
        item.is_object() ? string_member(item, "last_opened") : std::nullopt;
    if (!folder || !editor || !when) {
      ++unread;
      continue;
    }
    for (ProjectEntry& project : projects) {
      if (project.project_root_path == *folder && project.pinned_editor_exe_path.empty()) {
        project.pinned_editor_exe_path = *editor;
        project.last_opened = *when;
        break;
      }
    }
  }
}

// The catalogue of a valid JSON document; nothing when its shape is not the
// catalogue's (no object, or a list that is no list).
std::optional<LoadedSettings> read_document(const JsonValue& root) {
  if (!root.is_object()) {
    return std::nullopt;
  }
  const JsonValue* projects = root.find("projects");
  const JsonValue* engines = root.find("engines");
  const JsonValue* dismissed = root.find("dismissed_projects");
  const JsonValue* opened_with = root.find("opened_with");
  for (const JsonValue* list : {projects, engines, dismissed, opened_with}) {
    if (list != nullptr && !list->is_array()) {
      return std::nullopt;
    }
  }
  LoadedSettings loaded;
  std::size_t unread = 0;
  read_list(projects, kProjectObjectKeys, &project_from, loaded.projects, unread);
  read_list(engines, kEngineObjectKeys, &engine_from, loaded.engines, unread);
  if (dismissed != nullptr) {
    for (const JsonValue& folder : dismissed->items) {
      if (folder.is_string()) {
        loaded.dismissed_projects.push_back(decode_settings_bytes(folder.text));
      } else {
        ++unread;
      }
    }
  }
  if (opened_with != nullptr) {
    read_opened_with(*opened_with, loaded.projects, unread);
  }
  for (const auto& [key, value] : root.members) {
    if (!is_known_member(key)) {
      loaded.other_members.push_back(platform::json_string_literal(key) + ": " + platform::write_json(value));
    }
  }
  loaded.state = SettingsFileState::read;
  if (unread > 0) {
    loaded.state = SettingsFileState::damaged;
    loaded.problem =
        std::to_wstring(unread) + (unread == 1 ? L" entry" : L" entries") + L" could not be read";
  }
  return loaded;
}

}  // namespace

LoadedSettings search_settings_entries(std::string_view bytes) {
  // Read as text: a CR LF pair reads as LF.
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
      text.push_back(bytes[i]);
    }
  }
  LoadedSettings loaded;
  for (const SettingsObject& object : find_settings_objects(text, kProjectObjectKeys)) {
    std::array<std::wstring, 3> values;
    for (std::size_t k = 0; k < values.size(); ++k) {
      values[k] = unescape_settings_text(object.values[k]);
    }
    loaded.projects.push_back(project_from(values));
  }
  for (const SettingsObject& object : find_settings_objects(text, kEngineObjectKeys)) {
    std::array<std::wstring, 3> values;
    for (std::size_t k = 0; k < values.size(); ++k) {
      values[k] = unescape_settings_text(object.values[k]);
    }
    loaded.engines.push_back(engine_from(values));
  }
  return loaded;
}

LoadedSettings parse_settings_text(std::string_view bytes) {
  if (is_blank(bytes)) {
    return {};
  }
  const std::optional<JsonValue> document = platform::parse_json(bytes);
  if (document) {
    if (std::optional<LoadedSettings> loaded = read_document(*document)) {
      return std::move(*loaded);
    }
  }
  LoadedSettings found = search_settings_entries(bytes);
  found.state = SettingsFileState::damaged;
  found.problem = document ? L"it is JSON, but not a catalogue" : L"it is not valid JSON";
  return found;
}

}  // namespace kst
