/*
 * Tests SettingsStore and the functions around settings.json. It covers the fixed layout a save
 * writes, the escaping and unescaping of text, the JSON reader, the fallback search used when the
 * file is not JSON, and what a failing save leaves behind. The fixture points APPDATA at a
 * temporary folder, so the store's path falls under it. Saves go through store_ and reads through
 * testing::saved_settings, while parse_settings_text and search_settings_entries are called on
 * strings directly. Round trips check that what a save writes reads back unchanged, including
 * fields the Hub does not model.
 */
#include "catalogue/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths.h"
#include "support/blocked_replace.h"
#include "support/saved_settings.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

using testing::read_file;
using testing::ScopedEnvironmentVariable;
using testing::TempDir;
using testing::write_file;

// Builds a ProjectEntry from plain strings; the version text goes through parse_engine_version, so
// it holds the parsed form the store works with.
ProjectEntry project(const wchar_t* name, const wchar_t* root, const wchar_t* version) {
  ProjectEntry entry;
  entry.name = name;
  entry.project_root_path = root;
  entry.expected_engine_version = parse_engine_version(version);
  return entry;
}

EngineEntry engine(const wchar_t* name, const wchar_t* exe, const wchar_t* version) {
  EngineEntry entry;
  entry.display_name = name;
  entry.editor_exe_path = exe;
  entry.engine_version = parse_engine_version(version);
  return entry;
}

// Lines joined with CR LF, each one ended by it.
std::string crlf_lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

class SettingsStoreTest : public ::testing::Test {
 protected:
  // The path the store is expected to use under the temporary APPDATA.
  std::wstring settings_path() const { return dir_ / L"Kestrune/Hub/settings.json"; }

  // Names of everything in the Hub folder. If the folder is missing, the error code ends the loop
  // and the list is empty; nothing is thrown.
  std::vector<std::wstring> files_in_hub_folder() const {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator(platform::to_path(dir_ / L"Kestrune/Hub"), error)) {
      names.push_back(platform::path_text(entry.path().filename()));
    }
    return names;
  }

  TempDir dir_;
  // Declared after dir_, so APPDATA names the temp folder for the fixture's whole lifetime and is
  // restored before that folder is removed.
  ScopedEnvironmentVariable app_data_{L"APPDATA", dir_.path()};
  SettingsStore store_;
};

// The expected path is built with join_path, so the separators follow the platform.
TEST_F(SettingsStoreTest, FileLivesInKestruneHubOfAppData) {
  EXPECT_EQ(platform::join_path(platform::join_path(platform::join_path(dir_.path(), L"Kestrune"), L"Hub"),
                                L"settings.json"),
            store_.settings_file_path());
}

// Even with no entries, the file holds the schema line and both lists, each opened and closed on
// its own line, with every line ended by CR LF. Nothing but settings.json is left in the folder.
TEST_F(SettingsStoreTest, EmptyCatalogueIsSevenLines) {
  std::wstring error;
  ASSERT_TRUE(store_.save_settings({}, {}, error)) << error;
  EXPECT_EQ(crlf_lines({"{", "  \"schema_version\": 1,", "  \"projects\": [", "  ],", "  \"engines\": [",
                        "  ]", "}"}),
            read_file(settings_path()));
  EXPECT_EQ(std::vector<std::wstring>{L"settings.json"}, files_in_hub_folder());
}

// Each object sits on one line with four spaces of indent, keys in a fixed order and no spaces
// inside; every object but the last in its list ends with a comma.
TEST_F(SettingsStoreTest, EntriesAreWrittenInTheFixedLayout) {
  const std::vector<ProjectEntry> projects = {project(L"Demo", L"C:\\Games\\Demo", L"4.3"),
                                              project(L"Other", L"D:/Other", L"")};
  const std::vector<EngineEntry> engines = {
      engine(L"Kestrune 4.3", L"C:\\Editors\\kestrune.editor.exe", L"4.3.1-stable")};
  std::wstring error;
  ASSERT_TRUE(store_.save_settings(projects, engines, error)) << error;
  const char* const first_project =
      R"(    {"name":"Demo","project_root_path":"C:\\Games\\Demo","expected_engine_version":"4.3"},)";
  const char* const second_project =
      R"(    {"name":"Other","project_root_path":"D:/Other","expected_engine_version":""})";
  const char* const engine_line =
      R"(    {"display_name":"Kestrune 4.3","editor_exe_path":"C:\\Editors\\kestrune.editor.exe",)"
      R"("engine_version":"4.3.1-stable"})";
  EXPECT_EQ(crlf_lines({"{", "  \"schema_version\": 1,", "  \"projects\": [", first_project, second_project,
                        "  ],", "  \"engines\": [", engine_line, "  ]", "}"}),
            read_file(settings_path()));

  const LoadedSettings loaded = kst::testing::saved_settings();
  ASSERT_EQ(2u, loaded.projects.size());
  EXPECT_EQ(L"C:\\Games\\Demo", loaded.projects[0].project_root_path);
  EXPECT_EQ(L"4.3", loaded.projects[0].expected_engine_version.text);
  // The empty version text reads back as not valid.
  EXPECT_FALSE(loaded.projects[1].expected_engine_version.valid);
  ASSERT_EQ(1u, loaded.engines.size());
  EXPECT_EQ(L"Kestrune 4.3", loaded.engines[0].display_name);
  EXPECT_EQ(L"4.3.1-stable", loaded.engines[0].engine_version.text);
  // available is not part of the written line; the loader sets it, here to false because that path
  // does not exist on this machine.
  EXPECT_FALSE(loaded.engines[0].available);  // no such file here
}

struct EscapeCase {
  const wchar_t* text;
  const char* escaped;
};

TEST(SettingsEscapingTest, EscapesAsciiByTheTable) {
  const EscapeCase cases[] = {
      {L"C:\\Games\\Demo", "C:\\\\Games\\\\Demo"},
      {L"say \"hi\"", "say \\\"hi\\\""},
      {L"a\tb\nc\rd", "a\\tb\\nc\\rd"},
      {L"\x01\x1f\x7f/'", "\\u0001\\u001f\x7f/'"},  // no control character raw: JSON allows none
      {L"é Я 游", "\xC3\xA9 \xD0\xAF \xE6\xB8\xB8"},
      {L"", ""},
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(c.escaped, escape_settings_text(c.text)) << c.escaped;
  }
}

TEST(SettingsEscapingTest, UnescapesByTheTable) {
  const EscapeCase cases[] = {
      {L"\"\\\n\t", "\\\"\\\\\\n\\t"},
      {L"x", "\\x"},    // any other escaped character stands for itself
      {L"a\\", "a\\"},  // a last lone backslash stays
      {L"é Я", "\xC3\xA9 \xD0\xAF"},
      {L"é", "\\\xC3\xA9"},
      {L"a\rb\bc\f/", "a\\rb\\bc\\f\\/"},
      {L"é\x01", "\\u00e9\\u0001"},
      {L"u12", "\\u12"},  // too short for a code: the letter stands for itself, as above
  };
  for (const EscapeCase& c : cases) {
    EXPECT_EQ(c.text, unescape_settings_text(c.escaped)) << c.escaped;
  }
}

// Quotes, backslashes, tabs, line breaks, a lone CR and non-ASCII text must all survive a save and
// a load, in every string field.
TEST_F(SettingsStoreTest, ValuesComeBackUnchanged) {
  const std::wstring awkward = L"A \"quoted\"\\name\twith\nbreaks";
  const std::wstring foreign = L"C:\\Jeux été\\Проект 游戏";
  std::vector<ProjectEntry> projects = {project(awkward.c_str(), foreign.c_str(), L"4.3-beta2"),
                                        project(L"carriage\rreturn", L"x\r", L"")};
  std::vector<EngineEntry> engines = {engine(foreign.c_str(), awkward.c_str(), L"")};
#ifdef _WIN32
  const std::wstring astral = L"\xD83C\xDFAE game";  // a surrogate pair
#else
  const std::wstring astral = L"\U0001F3AE game";
#endif
  projects.push_back(project(astral.c_str(), astral.c_str(), L"4.4"));
  std::wstring error;
  ASSERT_TRUE(store_.save_settings(projects, engines, error)) << error;

  const LoadedSettings loaded = kst::testing::saved_settings();
  ASSERT_EQ(3u, loaded.projects.size());
  EXPECT_EQ(awkward, loaded.projects[0].name);
  EXPECT_EQ(foreign, loaded.projects[0].project_root_path);
  EXPECT_EQ(L"4.3-beta2", loaded.projects[0].expected_engine_version.text);
  EXPECT_EQ(L"carriage\rreturn", loaded.projects[1].name);
  EXPECT_EQ(L"x\r", loaded.projects[1].project_root_path);
  EXPECT_EQ(astral, loaded.projects[2].name);
  EXPECT_EQ(astral, loaded.projects[2].project_root_path);
  ASSERT_EQ(1u, loaded.engines.size());
  EXPECT_EQ(foreign, loaded.engines[0].display_name);
  EXPECT_EQ(awkward, loaded.engines[0].editor_exe_path);
  EXPECT_FALSE(loaded.engines[0].engine_version.valid);
}

// The text starts with garbage, so it is not JSON. The loader falls back to searching for objects
// in the exact written form, where key order and spacing must match.
TEST_F(SettingsStoreTest, ReaderTakesEveryObjectOfTheWrittenFormWhereverItStands) {
  TempDir projects_dir;
  ASSERT_TRUE(write_file(projects_dir / L"here/project.godot", "config/name=\"Here\"\n"));
  const std::string here = escape_settings_text(projects_dir / L"here");
  // Of the six objects under projects, only One and Two match the written form. Spaced has spaces,
  // Reordered changes the key order, Extra adds a key, and Broken has a line break inside. The
  // copy of Two under engines is still taken as a project, and the last engine is cut off.
  const std::string text =
      "garbage {\n"
      "  \"projects\": [\n"
      "    {\"name\":\"One\",\"project_root_path\":\"" +
      here +
      "\",\"expected_engine_version\":\"release 4.3.1\"},\n"
      "    {\"name\": \"Spaced\", \"project_root_path\": \"x\", \"expected_engine_version\": \"\"},\n"
      "    {\"project_root_path\":\"x\",\"name\":\"Reordered\",\"expected_engine_version\":\"\"},\n"
      "    {\"name\":\"Extra\",\"project_root_path\":\"x\",\"expected_engine_version\":\"\",\"more\":\"\"},\n"
      "    {\"name\":\"Broken\",\n\"project_root_path\":\"x\",\"expected_engine_version\":\"\"},\n"
      "    {\"name\":\"Two\",\"project_root_path\":\"gone\",\"expected_engine_version\":\"\"}\n"
      "  ], \"engines\": [\n"
      "    {\"name\":\"Two\",\"project_root_path\":\"gone\",\"expected_engine_version\":\"\"},\n"
      "    {\"display_name\":\"E\",\"editor_exe_path\":\"e\",\"engine_version\":\"4\"},\n"
      "    {\"display_name\":\"Cut\",\"editor_exe_path\":\"c\",\"engine_ver";
  ASSERT_TRUE(write_file(settings_path(), text));
  const LoadedSettings loaded = kst::testing::saved_settings();
  EXPECT_EQ(SettingsFileState::damaged, loaded.state);  // not JSON: the written form is searched for
  ASSERT_EQ(3u, loaded.projects.size());
  EXPECT_EQ(L"One", loaded.projects[0].name);
  EXPECT_EQ(L"4.3.1", loaded.projects[0].expected_engine_version.text);  // parsed again
  // One points at a folder that exists and holds a project.godot, while Two's folder "gone" does
  // not exist.
  EXPECT_TRUE(loaded.projects[0].available);
  EXPECT_EQ(L"Two", loaded.projects[1].name);
  EXPECT_FALSE(loaded.projects[1].available);
  EXPECT_EQ(L"Two", loaded.projects[2].name);  // the same object twice, even in "engines"
  ASSERT_EQ(1u, loaded.engines.size());        // the truncated one is lost
  EXPECT_EQ(L"E", loaded.engines[0].display_name);
  // "4" as E's engine_version does not give a valid version.
  EXPECT_FALSE(loaded.engines[0].engine_version.valid);
}

// A hand-edited object costs that object only: the objects after it load,
// however deep the folders in the paths before them.
TEST_F(SettingsStoreTest, AnObjectThatCannotBeReadCostsThatObjectOnly) {
  // Fourteen folders, each joined with an escaped backslash as the file holds it, so every object
  // in this test is long.
  std::string deep = "C:";
  for (int folder = 0; folder < 14; ++folder) {
    deep += "\\\\Folder " + std::to_string(folder);
  }
  const std::string project_line =
      R"({"name":"P","project_root_path":")" + deep + R"(","expected_engine_version":"4.3"})";
  const std::string edited_start = R"({"name":"Edited","project_root_path":")" + deep;
  // Each damaged object starts like a project but cannot be matched: its version is a bare number,
  // or its quote never closes. Because of it the whole text is not JSON either.
  const std::string damaged[] = {
      // an unquoted version, a missing closing quote
      edited_start + R"(","expected_engine_version":4.2})",
      edited_start + R"(","expected_engine_version":"4.3})",
  };
  std::string engines = "\r\n  ],\r\n  \"engines\": [\r\n    ";
  engines += R"({"display_name":"E1","editor_exe_path":")" + deep;
  engines += R"(\\kestrune.editor.exe","engine_version":"4.3"},)";
  engines += "\r\n    ";
  engines += R"({"display_name":"E2","editor_exe_path":")" + deep;
  engines += R"(\\kestrune.editor.exe","engine_version":"4.2"})";
  engines += "\r\n  ]\r\n}\r\n";
  for (const std::string& edited : damaged) {
    std::string text = "{\r\n  \"projects\": [\r\n    " + edited;
    // Three good copies follow the damaged object, and all three must load: the broken object must
    // not swallow the ones after it.
    for (int copy = 0; copy < 3; ++copy) {
      text += ",\r\n    ";
      text += project_line;
    }
    text += engines;
    ASSERT_TRUE(write_file(settings_path(), text));
    const LoadedSettings loaded = kst::testing::saved_settings();
    EXPECT_EQ(SettingsFileState::damaged, loaded.state);
    ASSERT_EQ(3u, loaded.projects.size()) << edited;
    EXPECT_EQ(L"P", loaded.projects[2].name);
    // The loaded path is the unescaped form, with single backslashes.
    EXPECT_EQ(unescape_settings_text(deep), loaded.projects[2].project_root_path);
    ASSERT_EQ(2u, loaded.engines.size()) << edited;
    EXPECT_EQ(L"E2", loaded.engines[1].display_name);
  }
}

// 60000 backslash and quote pairs, 120000 characters. Escaped on save, each pair becomes four
// bytes, so the file holds 240000 bytes for this one name, and the objects on both sides of it
// must still load.
TEST_F(SettingsStoreTest, AValueOfSixtyThousandEscapedQuotesLoadsWithItsNeighbours) {
  std::wstring name;
  for (int i = 0; i < 60000; ++i) {
    name += L"\\\"";
  }
  const std::vector<ProjectEntry> projects = {project(L"Before", L"C:\\a", L"4.3"),
                                              project(name.c_str(), L"C:\\b", L"4.2"),
                                              project(L"After", L"C:\\c", L"4.1")};
  std::wstring error;
  ASSERT_TRUE(store_.save_settings(projects, {engine(L"E", L"C:\\e.exe", L"4.3")}, error));
  const LoadedSettings loaded = kst::testing::saved_settings();
  ASSERT_EQ(3u, loaded.projects.size());
  EXPECT_EQ(name, loaded.projects[1].name);
  EXPECT_EQ(L"After", loaded.projects[2].name);
  EXPECT_EQ(1u, loaded.engines.size());
}

// These cases all read as having nothing to load. A missing file and a file of white space alone
// both give absent. A folder at the path gives unreadable, with a problem text. With APPDATA,
// XDG_CONFIG_HOME and HOME all unset, there is no path at all, which also reads as absent.
TEST_F(SettingsStoreTest, NothingToLoad) {
  EXPECT_EQ(SettingsFileState::absent, kst::testing::saved_settings().state);  // no file
  ASSERT_TRUE(write_file(settings_path(), " \r\n"));
  EXPECT_EQ(SettingsFileState::absent, kst::testing::saved_settings().state);  // nothing but white space
  ASSERT_TRUE(std::filesystem::remove(platform::to_path(settings_path())));
  ASSERT_TRUE(testing::make_directories(settings_path()));
  const LoadedSettings folder = kst::testing::saved_settings();  // a folder in its place
  EXPECT_TRUE(folder.engines.empty());
  EXPECT_EQ(SettingsFileState::unreadable, folder.state);
  EXPECT_FALSE(folder.problem.empty());
  ScopedEnvironmentVariable unset(L"APPDATA", std::nullopt);
  ScopedEnvironmentVariable no_config(L"XDG_CONFIG_HOME", std::nullopt);
  ScopedEnvironmentVariable no_home(L"HOME", std::nullopt);
  const LoadedSettings loaded = kst::testing::saved_settings();
  EXPECT_TRUE(loaded.projects.empty());
  EXPECT_EQ(SettingsFileState::absent, loaded.state);
}

TEST_F(SettingsStoreTest, SaveFailuresNameTheirStep) {
  // error is written only when a save fails; on success it keeps whatever the caller put there.
  std::wstring error = L"untouched";
  ASSERT_TRUE(store_.save_settings({}, {}, error));
  EXPECT_EQ(L"untouched", error);
  {
    // Elsewhere than Windows the roaming folder falls back to these.
    ScopedEnvironmentVariable unset(L"APPDATA", std::nullopt);
    ScopedEnvironmentVariable no_config(L"XDG_CONFIG_HOME", std::nullopt);
    ScopedEnvironmentVariable no_home(L"HOME", std::nullopt);
    EXPECT_FALSE(store_.save_settings({}, {}, error));
    EXPECT_EQ(L"AppData path is unavailable.", error);
  }
  {
    // APPDATA names a regular file, so the Hub folder cannot be created beneath it, and the save
    // fails at that step.
    ASSERT_TRUE(write_file(dir_ / L"file", "not a folder"));
    ScopedEnvironmentVariable blocked(L"APPDATA", std::wstring_view(dir_ / L"file"));
    EXPECT_FALSE(store_.save_settings({}, {}, error));
    EXPECT_EQ(L"Failed to create Hub settings directory.", error);
  }
}

TEST_F(SettingsStoreTest, FailedSaveLeavesThePreviousFileAsItWas) {
  const std::vector<ProjectEntry> before = {project(L"Kept", L"C:\\Kept", L"4.2")};
  std::wstring error;
  ASSERT_TRUE(store_.save_settings(before, {}, error));
  const std::string old_bytes = read_file(settings_path());

  std::vector<ProjectEntry> after = before;
  for (int i = 0; i < 200; ++i) {
    after.push_back(project(L"New", L"C:\\New", L"4.4"));
  }
  {
    // BlockedReplace works only inside this scope; the save attempted while it is active must
    // fail.
    testing::BlockedReplace blocked(settings_path());
    ASSERT_TRUE(blocked.active());
    EXPECT_FALSE(store_.save_settings(after, {}, error));
  }
  EXPECT_EQ(L"Failed to open settings.json for writing.", error);
  EXPECT_EQ(old_bytes, read_file(settings_path()));
  EXPECT_EQ(std::vector<std::wstring>{L"settings.json"}, files_in_hub_folder());  // no temporary left
  ASSERT_EQ(1u, kst::testing::saved_settings().projects.size());
}

// What other tools write (Python's json.dumps with indent, jq, an editor)
// is JSON all the same, and reads whole.
TEST(SettingsJsonTest, AnyValidJsonFormReadsWhole) {
  struct Case {
    const char* what;
    std::string text;
    const wchar_t* name;
    const wchar_t* root;
  };
  // Each text is valid JSON in a form the written-layout search would not match, so a state of
  // read shows the full JSON parser handled it.
  const Case cases[] = {
      {"indented, spaces after colons",
       "{\n  \"schema_version\": 1,\n  \"projects\": [\n    {\n      \"name\": \"Space Cat\",\n"
       "      \"project_root_path\": \"C:\\\\Games\\\\cat\",\n      \"expected_engine_version\": \"4.3\"\n"
       "    }\n  ],\n  \"engines\": []\n}\n",
       L"Space Cat", L"C:\\Games\\cat"},
      {"keys reordered, no engines list",
       R"({"projects":[{"expected_engine_version":"4.3","project_root_path":"p","name":"N"}]})", L"N", L"p"},
      {"unicode escapes and a surrogate pair",
       R"({"projects":[{"name":"\u00e9t\u00E9 \ud83c\udfae","project_root_path":"a\/b","expected_engine_version":""}]})",
#ifdef _WIN32
       L"\u00e9t\u00e9 \xD83C\xDFAE",
#else
       L"\u00e9t\u00e9 \U0001F3AE",
#endif
       L"a/b"},
      {"brackets and braces inside strings",
       R"({"projects":[{"name":"fixes [#12] {x}","project_root_path":"]}","expected_engine_version":""}]})",
       L"fixes [#12] {x}", L"]}"},
      {"a repeated key: the first wins",
       R"({"projects":[{"name":"First","name":"Second","project_root_path":"p","expected_engine_version":""}],)"
       R"("projects":[]})",
       L"First", L"p"},
  };
  for (const Case& c : cases) {
    const LoadedSettings loaded = parse_settings_text(c.text);
    EXPECT_EQ(SettingsFileState::read, loaded.state) << c.what;
    ASSERT_EQ(1u, loaded.projects.size()) << c.what;
    EXPECT_EQ(c.name, loaded.projects[0].name) << c.what;
    EXPECT_EQ(c.root, loaded.projects[0].project_root_path) << c.what;
  }
}

TEST(SettingsJsonTest, WhatCannotBeReadMarksTheFileDamaged) {
  struct Case {
    const char* text;
    SettingsFileState state;
    std::size_t projects;
  };
  // A value of the wrong type, a missing key, projects given as an object, or a top-level array
  // all mark the file damaged; where the other objects are well formed, they still load. Known
  // keys holding malformed values also damage the file: a number in dismissed_projects, an
  // opened_with record without last_opened, or opened_with given as an object.
  const Case cases[] = {
      {R"({"projects":[{"name":"A","project_root_path":"a","expected_engine_version":"4"}]})",
       SettingsFileState::read, 1},
      {"", SettingsFileState::absent, 0},
      {R"({"projects":[{"name":"A","project_root_path":"a","expected_engine_version":4}]})",
       SettingsFileState::damaged, 0},
      {R"({"projects":[{"name":"A","project_root_path":"a"},)"
       R"({"name":"B","project_root_path":"b","expected_engine_version":""}]})",
       SettingsFileState::damaged, 1},
      {R"({"projects":{"name":"A"}})", SettingsFileState::damaged, 0},
      {R"([{"name":"A","project_root_path":"a","expected_engine_version":""}])", SettingsFileState::damaged,
       1},
      {"not json at all", SettingsFileState::damaged, 0},
      {R"({"dismissed_projects":[1]})", SettingsFileState::damaged, 0},
      {R"({"opened_with":[{"project_root_path":"a","editor_exe_path":"e"}]})", SettingsFileState::damaged, 0},
      {R"({"opened_with":{"a":"e"}})", SettingsFileState::damaged, 0},
  };
  for (const Case& c : cases) {
    const LoadedSettings loaded = parse_settings_text(c.text);
    EXPECT_EQ(c.state, loaded.state) << c.text;
    EXPECT_EQ(c.projects, loaded.projects.size()) << c.text;
    // problem is non-empty exactly when the state is damaged; absent and read carry none.
    EXPECT_EQ(c.state == SettingsFileState::damaged, !loaded.problem.empty()) << c.text;
  }
}

// Fields another tool (or a newer Hub) added survive a save; entries without
// any keep the fixed layout byte for byte.
TEST_F(SettingsStoreTest, FieldsTheHubDoesNotKnowAreWrittenBack) {
  // Unknown keys appear at the top level, inside a project object (even before known keys) and
  // inside an engine. Their values include an object, a list holding a number, and null.
  const std::string text =
      R"({"theme": {"dark": true}, "projects": [)"
      R"({"name":"Fav","favorite":true,"project_root_path":"C:\\f","expected_engine_version":"4.3","tags":["a",1.50]},)"
      R"({"name":"Plain","project_root_path":"C:\\p","expected_engine_version":"4.2"}],)"
      R"("engines":[{"display_name":"E","editor_exe_path":"C:\\e.exe","engine_version":"4.3","pinned":null}],)"
      R"("dismissed_projects":["C:\\gone"]})";
  LoadedSettings loaded = parse_settings_text(text);
  ASSERT_EQ(SettingsFileState::read, loaded.state);
  std::wstring error;
  ASSERT_TRUE(store_.save_settings(loaded, error)) << error;
  const std::string saved = read_file(settings_path());
  // On save, the known keys come first in the fixed order and the unknown ones follow in their
  // original order, with numbers kept as written (1.50 stays 1.50). An entry without extras keeps
  // the plain layout line.
  EXPECT_NE(std::string::npos,
            saved.find(R"({"name":"Fav","project_root_path":"C:\\f","expected_engine_version":"4.3",)"
                       R"("favorite":true,"tags":["a",1.50]})"));
  EXPECT_NE(std::string::npos,
            saved.find(R"(    {"name":"Plain","project_root_path":"C:\\p","expected_engine_version":"4.2"})"
                       "\r\n"));
  EXPECT_NE(std::string::npos, saved.find(R"("engine_version":"4.3","pinned":null})"));
  // dismissed_projects, which the Hub reads into its own list, is written before theme, even
  // though theme came first in the input; the space inside theme's value is dropped.
  EXPECT_NE(std::string::npos,
            saved.find("  \"dismissed_projects\": [\"C:\\\\gone\"],\r\n  \"theme\": {\"dark\":true}\r\n}"));
  const LoadedSettings again = kst::testing::saved_settings();
  EXPECT_EQ(SettingsFileState::read, again.state);
  ASSERT_EQ(2u, again.projects.size());
  EXPECT_EQ(loaded.projects[0].other_fields, again.projects[0].other_fields);
  EXPECT_EQ(std::vector<std::wstring>{L"C:\\gone"}, again.dismissed_projects);
  // format_settings_text of the loaded settings gives exactly the saved bytes, so the save writes
  // that text and nothing more.
  EXPECT_EQ(format_settings_text(loaded), saved);
}

// The editor a project was last opened with, and when, is kept beside the
// entries: each entry keeps its fixed form, so the search of a damaged file
// still finds every project, and a record whose project is gone is dropped.
TEST_F(SettingsStoreTest, TheEditorAProjectWasOpenedWithIsKeptBesideTheEntries) {
  const std::string text =
      R"({"projects":[{"name":"A","project_root_path":"C:\\a","expected_engine_version":"4.3"},)"
      R"({"name":"B","project_root_path":"C:\\b","expected_engine_version":"4.2"}],"engines":[],)"
      R"("opened_with":[{"last_opened":"2026-12-13T22:05:00Z","project_root_path":"C:\\b",)"
      R"("editor_exe_path":"C:\\E\u00dc\\editor.exe"},)"
      R"({"project_root_path":"C:\\gone","editor_exe_path":"x","last_opened":"y"}]})";
  const LoadedSettings loaded = parse_settings_text(text);
  ASSERT_EQ(SettingsFileState::read, loaded.state) << loaded.problem;
  ASSERT_EQ(2u, loaded.projects.size());
  // A record is joined to its project by project_root_path; A has no record, so its fields stay
  // empty.
  EXPECT_TRUE(loaded.projects[0].pinned_editor_exe_path.empty());
  EXPECT_EQ(L"C:\\E\u00dc\\editor.exe", loaded.projects[1].pinned_editor_exe_path);
  EXPECT_EQ(L"2026-12-13T22:05:00Z", loaded.projects[1].last_opened);

  std::wstring error;
  ASSERT_TRUE(store_.save_settings(loaded, error)) << error;
  const std::string saved = read_file(settings_path());
  EXPECT_NE(
      std::string::npos,
      saved.find(
          "    {\"name\":\"B\",\"project_root_path\":\"C:\\\\b\",\"expected_engine_version\":\"4.2\"}\r\n"));
  EXPECT_NE(std::string::npos,
            saved.find("  \"opened_with\": [\r\n    {\"project_root_path\":\"C:\\\\b\",\"editor_exe_path\":"
                       "\"C:\\\\E\xc3\x9c\\\\editor.exe\",\"last_opened\":\"2026-12-13T22:05:00Z\"}\r\n  ]"))
      << saved;
  // The record for the missing project is dropped, so its path appears nowhere in the file.
  EXPECT_EQ(std::string::npos, saved.find("gone"));
  const LoadedSettings again = kst::testing::saved_settings();
  ASSERT_EQ(2u, again.projects.size());
  EXPECT_EQ(loaded.projects[1].pinned_editor_exe_path, again.projects[1].pinned_editor_exe_path);
  EXPECT_EQ(loaded.projects[1].last_opened, again.projects[1].last_opened);
  // The fallback search of a damaged copy still finds both projects.
  EXPECT_EQ(2u, search_settings_entries(saved).projects.size());
}

}  // namespace
}  // namespace kst
