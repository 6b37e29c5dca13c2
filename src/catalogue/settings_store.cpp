#include "catalogue/settings_store.h"

#include "catalogue/engine_editor_interface.h"
#include "catalogue/settings_objects.h"
#include "feed/releases_server_interface.h"
#include "platform/environment.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text.h"

namespace kst {

namespace {

bool is_ascii(wchar_t c) { return static_cast<unsigned long>(c) < 0x80; }

// Every line of the file ends in CR LF, whatever the build.
constexpr char kLineEnd[] = "\r\n";

template <typename Entry>
void append_entry_lines(std::string& out, const std::vector<Entry>& entries,
                        std::string (*format_line)(const Entry&)) {
  for (std::size_t i = 0; i < entries.size(); ++i) {
    out += "    ";
    out += format_line(entries[i]);
    if (i + 1 < entries.size()) {
      out += ",";
    }
    out += kLineEnd;
  }
}

}  // namespace

std::string escape_settings_text(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const wchar_t c = text[i];
    if (!is_ascii(c)) {
      // Characters outside ASCII are stored as UTF-8, a whole run at a time so
      // that a surrogate pair stays together; a lone surrogate (a file name
      // that is not valid text) takes its three bytes, so it comes back.
      const std::size_t start = i;
      while (i < text.size() && !is_ascii(text[i])) {
        ++i;
      }
      out += platform::wide_to_wtf8(text.substr(start, i - start));
      continue;
    }
    switch (c) {
      case L'\t':
        out += "\\t";
        break;
      case L'\n':
        out += "\\n";
        break;
      case L'\r':
        break;
      case L'"':
        out += "\\\"";
        break;
      case L'\\':
        out += "\\\\";
        break;
      default:
        out.push_back(static_cast<char>(c));
        break;
    }
    ++i;
  }
  return out;
}

std::wstring unescape_settings_text(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte >= 0x80) {
      // UTF-8 as written (lone surrogates included); bytes that are not (a
      // file edited by hand in another encoding) are read in the ANSI code page.
      const std::size_t start = i;
      while (i < bytes.size() && static_cast<unsigned char>(bytes[i]) >= 0x80) {
        ++i;
      }
      std::wstring run;
      if (!platform::wtf8_to_wide(bytes.substr(start, i - start), run)) {
        run = platform::decode_external_text(bytes.substr(start, i - start));
      }
      out += run;
      continue;
    }
    if (byte == '\\' && i + 1 < bytes.size()) {
      const char next = bytes[i + 1];
      i += 2;
      if (next == 'n') {
        out.push_back(L'\n');
      } else if (next == 't') {
        out.push_back(L'\t');
      } else if (static_cast<unsigned char>(next) >= 0x80) {
        --i;  // an escaped byte outside ASCII: the backslash goes, the byte is read as above
      } else {
        out.push_back(static_cast<wchar_t>(next));
      }
      continue;
    }
    out.push_back(static_cast<wchar_t>(byte));
    ++i;
  }
  return out;
}

std::string format_settings_text(const std::vector<ProjectEntry>& projects,
                                 const std::vector<EngineEntry>& engines) {
  std::string out;
  out += "{";
  out += kLineEnd;
  out += "  \"schema_version\": 1,";
  out += kLineEnd;
  out += "  \"projects\": [";
  out += kLineEnd;
  append_entry_lines(out, projects, &format_project_line);
  out += "  ],";
  out += kLineEnd;
  out += "  \"engines\": [";
  out += kLineEnd;
  append_entry_lines(out, engines, &format_engine_line);
  out += "  ]";
  out += kLineEnd;
  out += "}";
  out += kLineEnd;
  return out;
}

std::string format_project_line(const ProjectEntry& project) {
  return "{\"name\":\"" + escape_settings_text(project.name) + "\",\"project_root_path\":\"" +
         escape_settings_text(project.project_root_path) + "\",\"expected_engine_version\":\"" +
         escape_settings_text(project.expected_engine_version.text) + "\"}";
}

std::string format_engine_line(const EngineEntry& engine) {
  return "{\"display_name\":\"" + escape_settings_text(engine.display_name) + "\",\"editor_exe_path\":\"" +
         escape_settings_text(engine.editor_exe_path) + "\",\"engine_version\":\"" +
         escape_settings_text(engine.engine_version.text) + "\"}";
}

std::wstring SettingsStore::settings_file_path() const {
  const std::optional<std::wstring> app_data = platform::roaming_data_folder();
  if (!app_data) {
    return {};
  }
  return platform::join_path(platform::join_path(platform::join_path(*app_data, L"Kestrune"), L"Hub"),
                             L"settings.json");
}

bool SettingsStore::save_settings(const std::vector<ProjectEntry>& projects,
                                  const std::vector<EngineEntry>& engines, std::wstring& error) const {
  const std::wstring path = settings_file_path();
  if (path.empty()) {
    error = L"AppData path is unavailable.";
    return false;
  }
  if (!platform::create_directories(platform::parent_path(path))) {
    error = L"Failed to create Hub settings directory.";
    return false;
  }
  const std::string content = format_settings_text(projects, engines);
  // A file that holds these very bytes already is left alone: most starts
  // change nothing, and rewriting (and flushing) it would only cost time.
  std::string current;
  if (platform::read_file_bytes(path, current) && current == content) {
    return true;
  }
  // Never truncate the live file: a crash or a full disk in the middle of a
  // save would lose the whole catalogue.
  if (!platform::replace_file_atomically(path, content)) {
    error = L"Failed to open settings.json for writing.";
    return false;
  }
  return true;
}

LoadedSettings parse_settings_text(std::string_view bytes) {
  // Read as text: a CR LF pair reads as LF.
  std::string text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')) {
      text.push_back(bytes[i]);
    }
  }

  LoadedSettings loaded;
  loaded.api_base_url = kDefaultReleasesApiOrigin;
  for (const SettingsObject& object : find_settings_objects(text, kProjectObjectKeys)) {
    ProjectEntry project;
    project.name = unescape_settings_text(object.values[0]);
    project.project_root_path = unescape_settings_text(object.values[1]);
    project.expected_engine_version = parse_engine_version(unescape_settings_text(object.values[2]));
    loaded.projects.push_back(std::move(project));
  }
  for (const SettingsObject& object : find_settings_objects(text, kEngineObjectKeys)) {
    EngineEntry engine;
    engine.display_name = unescape_settings_text(object.values[0]);
    engine.editor_exe_path = unescape_settings_text(object.values[1]);
    engine.engine_version = parse_engine_version(unescape_settings_text(object.values[2]));
    loaded.engines.push_back(std::move(engine));
  }
  return loaded;
}

LoadedSettings SettingsStore::read_settings() const {
  const std::wstring path = settings_file_path();
  std::string bytes;
  if (path.empty() || !platform::read_file_bytes(path, bytes)) {
    LoadedSettings none;
    none.api_base_url = kDefaultReleasesApiOrigin;
    return none;
  }
  return parse_settings_text(bytes);
}

LoadedSettings SettingsStore::load_settings() const {
  LoadedSettings loaded = read_settings();
  for (ProjectEntry& project : loaded.projects) {
    project.available =
        platform::path_exists(platform::join_path(project.project_root_path, kProjectFileName));
  }
  for (EngineEntry& engine : loaded.engines) {
    engine.available = platform::path_exists(engine.editor_exe_path);
  }
  return loaded;
}

}  // namespace kst
