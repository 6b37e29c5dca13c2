#include "catalogue/settings_store.h"

#include <optional>

#include "catalogue/engine_editor_interface.h"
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

template <typename Entry>
std::string other_fields_text(const Entry& entry) {
  return entry.other_fields.empty() ? std::string() : "," + entry.other_fields;
}

// The editor each project was last opened with, beside the entries rather
// than inside them: an entry keeps the fixed form that the search for
// entries in a damaged file (and any older reader) finds.
void append_opened_with(std::string& out, const std::vector<ProjectEntry>& projects) {
  std::vector<const ProjectEntry*> opened;
  for (const ProjectEntry& project : projects) {
    if (!project.pinned_editor_exe_path.empty()) {
      opened.push_back(&project);
    }
  }
  if (opened.empty()) {
    return;
  }
  out += ",";
  out += kLineEnd;
  out += "  \"opened_with\": [";
  out += kLineEnd;
  for (std::size_t i = 0; i < opened.size(); ++i) {
    out += "    {\"project_root_path\":\"" + escape_settings_text(opened[i]->project_root_path) +
           "\",\"editor_exe_path\":\"" + escape_settings_text(opened[i]->pinned_editor_exe_path) +
           "\",\"last_opened\":\"" + escape_settings_text(opened[i]->last_opened) + "\"}";
    if (i + 1 < opened.size()) {
      out += ",";
    }
    out += kLineEnd;
  }
  out += "  ]";
}

}  // namespace

std::string escape_settings_text(std::wstring_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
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
        out += "\\r";
        break;
      case L'"':
        out += "\\\"";
        break;
      case L'\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20) {
          // Any other control character a file name may hold: JSON allows
          // none of them raw.
          out += "\\u00";
          out.push_back(kHex[(c >> 4) & 0xF]);
          out.push_back(kHex[c & 0xF]);
        } else {
          out.push_back(static_cast<char>(c));
        }
        break;
    }
    ++i;
  }
  return out;
}

std::wstring decode_settings_bytes(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      out.push_back(static_cast<wchar_t>(bytes[i]));
      ++i;
      continue;
    }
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
  }
  return out;
}

namespace {

// The code unit of four hex digits at bytes[at], or nothing.
std::optional<char32_t> hex_unit(std::string_view bytes, std::size_t at) {
  if (at + 4 > bytes.size()) {
    return std::nullopt;
  }
  char32_t unit = 0;
  for (std::size_t i = at; i < at + 4; ++i) {
    const char c = bytes[i];
    unit <<= 4;
    if (c >= '0' && c <= '9') {
      unit |= static_cast<char32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      unit |= static_cast<char32_t>(c - 'a' + 10);
    } else if (c >= 'A' && c <= 'F') {
      unit |= static_cast<char32_t>(c - 'A' + 10);
    } else {
      return std::nullopt;
    }
  }
  return unit;
}

void append_code_point(std::wstring& out, char32_t code) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (code >= 0x10000) {
      out.push_back(static_cast<wchar_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<wchar_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
      return;
    }
  }
  out.push_back(static_cast<wchar_t>(code));
}

// A \uXXXX escape at bytes[at] (the backslash), a surrogate pair written as
// two of them taken together; the bytes it used, 0 when it is none.
std::size_t read_unicode_escape(std::string_view bytes, std::size_t at, std::wstring& out) {
  const std::optional<char32_t> unit = hex_unit(bytes, at + 2);
  if (!unit) {
    return 0;
  }
  if (*unit >= 0xD800 && *unit < 0xDC00 && bytes.substr(at + 6, 2) == "\\u") {
    const std::optional<char32_t> low = hex_unit(bytes, at + 8);
    if (low && *low >= 0xDC00 && *low < 0xE000) {
      append_code_point(out, 0x10000 + ((*unit - 0xD800) << 10) + (*low - 0xDC00));
      return 12;
    }
  }
  out.push_back(static_cast<wchar_t>(*unit));
  return 6;
}

wchar_t simple_escape(char next) {
  switch (next) {
    case 'n':
      return L'\n';
    case 't':
      return L'\t';
    case 'r':
      return L'\r';
    case 'b':
      return L'\b';
    case 'f':
      return L'\f';
    default:
      return static_cast<wchar_t>(static_cast<unsigned char>(next));
  }
}

}  // namespace

std::wstring unescape_settings_text(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t backslash = bytes.find('\\', i);
    const std::size_t plain_end = backslash == std::string_view::npos ? bytes.size() : backslash;
    out += decode_settings_bytes(bytes.substr(i, plain_end - i));
    i = plain_end;
    if (i + 1 >= bytes.size()) {
      if (i < bytes.size()) {
        out.push_back(L'\\');  // a lone backslash at the end stays
        ++i;
      }
      continue;
    }
    const char next = bytes[i + 1];
    if (next == 'u') {
      if (const std::size_t used = read_unicode_escape(bytes, i, out)) {
        i += used;
        continue;
      }
    }
    if (static_cast<unsigned char>(next) >= 0x80) {
      ++i;  // an escaped byte outside ASCII: the backslash goes, the byte is read as text
      continue;
    }
    out.push_back(simple_escape(next));
    i += 2;
  }
  return out;
}

std::string format_settings_text(const LoadedSettings& settings) {
  std::string out;
  out += "{";
  out += kLineEnd;
  out += "  \"schema_version\": 1,";
  out += kLineEnd;
  out += "  \"projects\": [";
  out += kLineEnd;
  append_entry_lines(out, settings.projects, &format_project_line);
  out += "  ],";
  out += kLineEnd;
  out += "  \"engines\": [";
  out += kLineEnd;
  append_entry_lines(out, settings.engines, &format_engine_line);
  out += "  ]";
  // What the Hub adds to the fixed layout only when there is something to
  // add, so that a catalogue without it keeps the layout byte for byte.
  if (!settings.dismissed_projects.empty()) {
    out += ",";
    out += kLineEnd;
    out += "  \"dismissed_projects\": [";
    for (std::size_t i = 0; i < settings.dismissed_projects.size(); ++i) {
      out += i > 0 ? ", \"" : "\"";
      out += escape_settings_text(settings.dismissed_projects[i]);
      out += "\"";
    }
    out += "]";
  }
  append_opened_with(out, settings.projects);
  for (const std::string& member : settings.other_members) {
    out += ",";
    out += kLineEnd;
    out += "  ";
    out += member;
  }
  out += kLineEnd;
  out += "}";
  out += kLineEnd;
  return out;
}

std::string format_settings_text(const std::vector<ProjectEntry>& projects,
                                 const std::vector<EngineEntry>& engines) {
  LoadedSettings settings;
  settings.projects = projects;
  settings.engines = engines;
  return format_settings_text(settings);
}

std::string format_project_line(const ProjectEntry& project) {
  return "{\"name\":\"" + escape_settings_text(project.name) + "\",\"project_root_path\":\"" +
         escape_settings_text(project.project_root_path) + "\",\"expected_engine_version\":\"" +
         escape_settings_text(project.expected_engine_version.text) + "\"" + other_fields_text(project) + "}";
}

std::string format_engine_line(const EngineEntry& engine) {
  return "{\"display_name\":\"" + escape_settings_text(engine.display_name) + "\",\"editor_exe_path\":\"" +
         escape_settings_text(engine.editor_exe_path) + "\",\"engine_version\":\"" +
         escape_settings_text(engine.engine_version.text) + "\"" + other_fields_text(engine) + "}";
}

std::wstring SettingsStore::settings_file_path() const {
  const std::optional<std::wstring> app_data = platform::roaming_data_folder();
  if (!app_data) {
    return {};
  }
  return platform::join_path(platform::join_path(platform::join_path(*app_data, L"Kestrune"), L"Hub"),
                             L"settings.json");
}

bool SettingsStore::save_settings(const LoadedSettings& settings, std::wstring& error) const {
  const std::wstring path = settings_file_path();
  if (path.empty()) {
    error = L"AppData path is unavailable.";
    return false;
  }
  if (!platform::create_directories(platform::parent_path(path))) {
    error = L"Failed to create Hub settings directory.";
    return false;
  }
  const std::string content = format_settings_text(settings);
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

bool SettingsStore::save_settings(const std::vector<ProjectEntry>& projects,
                                  const std::vector<EngineEntry>& engines, std::wstring& error) const {
  LoadedSettings settings;
  settings.projects = projects;
  settings.engines = engines;
  return save_settings(settings, error);
}

bool SettingsStore::read_settings_bytes(std::string& bytes, LoadedSettings& failure) const {
  const std::wstring path = settings_file_path();
  failure = {};
  if (path.empty()) {
    return false;
  }
  if (!platform::read_file_bytes(path, bytes)) {
    // A file that is there but cannot be read (a moment of sharing
    // trouble, no permission, a folder in its place) is not an empty one.
    if (platform::path_exists(path)) {
      failure.state = SettingsFileState::unreadable;
      failure.problem = L"it could not be opened or read";
    }
    return false;
  }
  return true;
}

void mark_available(std::vector<ProjectEntry>& projects, std::vector<EngineEntry>& engines) {
  for (ProjectEntry& project : projects) {
    project.available =
        platform::path_exists(platform::join_path(project.project_root_path, kProjectFileName));
  }
  for (EngineEntry& engine : engines) {
    engine.available = platform::path_exists(engine.editor_exe_path);
  }
}

}  // namespace kst
