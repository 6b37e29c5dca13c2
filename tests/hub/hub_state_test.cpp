/*
 * Tests HubState, the Hub's catalogue of projects and editors kept in settings.json, with its
 * install records in installs.json and the editor's own projects.cfg as a source of projects to
 * import. The fixture points APPDATA at a fresh temporary folder, so every HubState a test builds
 * reads and writes only that folder. Helpers write project.godot files, settings, lists and
 * install records before a HubState is built, because building one reads them and, unless deferred
 * or read-only, checks entries and saves. Results are checked both on the object and through
 * saved_settings, which reads the file back.
 */
#include "hub/hub_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <filesystem>
#include <limits>
#include <optional>

#include "feed/releases_server_interface.h"
#include "install/editor_uninstall.h"
#include "install/install_records.h"
#include "platform/cancel_token.h"
#include "platform/file_identity.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/blocked_replace.h"
#include "support/editor_record.h"
#include "support/fixtures.h"
#include "support/saved_settings.h"
#include "support/scoped_environment.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

using testing::read_file;
using testing::ScopedEnvironmentVariable;
using testing::TempDir;
using testing::write_file;

// The largest size_t, an index no list can reach. It stands for "nothing selected", and every
// remove, uninstall and open call is expected to refuse it like any other out-of-range index.
constexpr std::size_t kNoSelection = std::numeric_limits<std::size_t>::max();

// A file named like the editor beside this test program, removed again when
// the object goes.
class StagedEditor {
 public:
  // The path is fixed once: kestrune.editor.exe in the folder of the running test program, where
  // HubState looks for a bundled editor.
  StagedEditor() : path_(platform::join_path(platform::executable_folder(), L"kestrune.editor.exe")) {
    // True only when no file was there and the write worked. A test asserts placed() before
    // relying on the file, and the destructor never removes a file this object did not make.
    placed_ = !platform::path_exists(path_) && write_file(path_, "MZ");
  }
  // The error_code overload of remove keeps a failed removal from throwing out of a destructor.
  ~StagedEditor() {
    if (placed_) {
      std::error_code ignored;
      std::filesystem::remove(platform::to_path(path_), ignored);
    }
  }
  // Copies are refused: two objects that both believed they placed the file would both remove it.
  StagedEditor(const StagedEditor&) = delete;
  StagedEditor& operator=(const StagedEditor&) = delete;

  bool placed() const { return placed_; }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring path_;
  bool placed_ = false;
};

class HubStateTest : public ::testing::Test {
 protected:
  // A file left beside the test program by an earlier run would be taken as the bundled editor by
  // every HubState. Tests expecting no engines would then fail for a reason that has nothing to do
  // with them, so the run stops here instead.
  void SetUp() override {
    ASSERT_FALSE(
        platform::path_exists(platform::join_path(platform::executable_folder(), L"kestrune.editor.exe")))
        << "a staged editor was left beside the test program";
  }

  // The catalogue file sits under the APPDATA folder the fixture set, at the place HubState saves
  // to, which FirstStartWithNothingKnown reads back byte for byte.
  std::wstring settings_path() const { return app_data_ / L"Kestrune/Hub/settings.json"; }

  // A project folder under the work folder; its path.
  std::wstring make_project(const std::wstring& relative, const std::string& name,
                            const std::string& version) {
    // Writes a config/name line, and a config/features line only when a version is given, with
    // that version first. For example ("Games/Demo", "Demo", "4.3") gives both lines. An empty
    // version leaves the project with no version to read.
    std::wstring folder = work_ / relative;
    std::string content = "config/name=\"" + name + "\"\n";
    if (!version.empty()) {
      content += "config/features=PackedStringArray(\"" + version + "\", \"Forward Plus\")\n";
    }
    // EXPECT rather than ASSERT, since a helper returning a value cannot use ASSERT; a failed
    // write still marks the test failed.
    EXPECT_TRUE(write_file(folder + L"/project.godot", content));
    return folder;
  }

  // Writing through SettingsStore gives the file in exactly the form HubState itself saves.
  // ASSERT_TRUE fails the test with the store's error text.
  void write_settings(const std::vector<ProjectEntry>& projects, const std::vector<EngineEntry>& engines) {
    std::wstring error;
    ASSERT_TRUE(SettingsStore().save_settings(projects, engines, error)) << error;
  }

  // Each folder becomes a section "[folder]" followed by favorite=false, converted to UTF-8. This
  // is the editor's own project list, which start-up imports from.
  void write_project_list(const std::vector<std::wstring>& folders) {
    std::string list;
    for (const std::wstring& folder : folders) {
      list.append("[").append(platform::wide_to_utf8(folder)).append("]\nfavorite=false\n");
    }
    ASSERT_TRUE(write_file(app_data_ / L"Kestrune/projects.cfg", list));
  }

  // The version text goes through parse_engine_version. An empty text gives an entry whose version
  // is unknown, which OpenChecksInTheirOrder relies on.
  static ProjectEntry project_entry(const std::wstring& name, const std::wstring& root,
                                    const wchar_t* version, bool available = true) {
    ProjectEntry entry;
    entry.name = name;
    entry.project_root_path = root;
    entry.expected_engine_version = parse_engine_version(version);
    entry.available = available;
    return entry;
  }

  // Builds an in-memory engine entry the same way; no file is looked at, so the entry can name an
  // executable that does not exist.
  static EngineEntry engine_entry(const std::wstring& name, const std::wstring& exe, const wchar_t* version,
                                  bool available = true) {
    EngineEntry entry;
    entry.display_name = name;
    entry.editor_exe_path = exe;
    entry.engine_version = parse_engine_version(version);
    entry.available = available;
    return entry;
  }

  // An editor as an install leaves it (the executable and its marker in
  // folder, or in folder/bin) and, unless record is false, the Hub's record
  // of it; the editor's path.
  std::wstring installed_editor(const std::wstring& folder, const std::wstring& version, bool in_bin = false,
                                bool record = true) {
    // The executable and its marker go in folder/bin when in_bin is set, while the record still
    // names folder as the install.
    const std::wstring bin = in_bin ? platform::join_path(folder, L"bin") : folder;
    std::wstring editor = platform::join_path(bin, L"kestrune.editor.exe");
    EXPECT_TRUE(write_file(editor, "MZ"));
    // The marker kestrune.version holds the version text exactly as passed in.
    EXPECT_TRUE(write_file(platform::join_path(bin, L"kestrune.version"), platform::wide_to_utf8(version)));
    if (record) {
      InstallRecord made;
      made.install_folder = folder;
      made.version = version;
      made.editor_exe_path = editor;
      // The identity is read after the files are written, so the record matches this folder as it
      // now stands. A different folder later put at the same path does not match it.
      EXPECT_TRUE(platform::read_file_identity(folder, made.identity));
      // Existing records are read and the new one is appended, so several calls build up one
      // installs.json.
      std::vector<InstallRecord> records = read_install_records(records_path());
      records.push_back(made);
      EXPECT_TRUE(write_install_records(records_path(), records));
    }
    return editor;
  }

  // installs.json sits beside settings.json in the Hub folder under APPDATA.
  std::wstring records_path() const { return app_data_ / L"Kestrune/Hub/installs.json"; }

  // Members are built in declaration order, so both folders exist before APPDATA is set to
  // app_data_. In reverse order at teardown, the variable is restored before the folders go.
  TempDir app_data_;
  TempDir work_;
  ScopedEnvironmentVariable app_data_variable_{L"APPDATA", app_data_.path()};
};

// The exact bytes of a save with no entries, with CRLF line ends and schema_version 1.
const std::string kEmptySettings =
    "{\r\n  \"schema_version\": 1,\r\n  \"projects\": [\r\n  ],\r\n  \"engines\": [\r\n  ]\r\n}\r\n";

TEST_F(HubStateTest, FirstStartWithNothingKnown) {
  const HubState hub;
  // With an empty APPDATA folder and no staged editor, nothing is found anywhere, yet the feed
  // still gets its default origin.
  EXPECT_TRUE(hub.projects.empty());
  EXPECT_TRUE(hub.engines.empty());
  EXPECT_EQ(kDefaultReleasesApiOrigin, hub.feed.api_base_url);
  EXPECT_EQ(kEmptySettings, read_file(settings_path()));  // every start ends with a save
}

TEST_F(HubStateTest, FirstStartRegistersTheEditorBesideTheHub) {
  // The staged editor must exist before the HubState is built, since the bundled editor is looked
  // for during construction.
  StagedEditor staged;
  ASSERT_TRUE(staged.placed());
  const HubState hub;
  ASSERT_EQ(1u, hub.engines.size());
  EXPECT_EQ(L"Bundled Kestrune Editor", hub.engines[0].display_name);
  EXPECT_EQ(staged.path(), hub.engines[0].editor_exe_path);
  EXPECT_TRUE(hub.engines[0].available);
  // Compared with what detection reads from the same file rather than a fixed text, so the test
  // holds whatever version the detector gives it.
  EXPECT_EQ(EngineDetector().find_staged_editor().version.text, hub.engines[0].engine_version.text);
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(1u, saved.engines.size());
  EXPECT_EQ(L"Bundled Kestrune Editor", saved.engines[0].display_name);
}

TEST_F(HubStateTest, KnownEngineKeepsTheEditorBesideTheHubOut) {
  // Any engine already in the catalogue, even a missing one, keeps the staged editor from being
  // added.
  write_settings({}, {engine_entry(L"Old", work_ / L"gone/kestrune.editor.exe", L"4.2")});
  StagedEditor staged;
  ASSERT_TRUE(staged.placed());
  const HubState hub;
  ASSERT_EQ(1u, hub.engines.size());
  EXPECT_EQ(L"Old", hub.engines[0].display_name);
  // A deleted editor stays listed, missing, by the version it was known by.
  EXPECT_FALSE(hub.engines[0].available);
  EXPECT_EQ(L"4.2", hub.engines[0].engine_version.text);
  EXPECT_EQ(work_ / L"gone/kestrune.editor.exe", hub.engines[0].editor_exe_path);
}

TEST_F(HubStateTest, SettingsFolderThatCannotBeCreated) {
  ASSERT_TRUE(write_file(work_ / L"plain-file", "x"));
  // The inner variable overrides the fixture's until the test ends. The Kestrune folder cannot be
  // made under a plain file, yet start-up still goes on.
  ScopedEnvironmentVariable blocked(L"APPDATA", std::wstring_view(work_ / L"plain-file"));
  StagedEditor staged;
  ASSERT_TRUE(staged.placed());
  const HubState hub;
  ASSERT_EQ(1u, hub.engines.size());  // kept for this run, nothing shown
  EXPECT_EQ(L"Bundled Kestrune Editor", hub.engines[0].display_name);
  // The plain file keeps its one byte: the failed save wrote nothing over it.
  EXPECT_EQ("x", read_file(work_ / L"plain-file"));
}

TEST_F(HubStateTest, RefreshRereadsEveryEntry) {
  // The settings name "Old name" and version 4.2 are to be replaced by what this project.godot
  // says.
  const std::wstring renamed = make_project(L"renamed", "New name", "4.4");
  const std::wstring nameless = work_ / L"nameless";
  // A project.godot with features but no config/name counts as a failed read.
  ASSERT_TRUE(write_file(nameless + L"/project.godot", "config/features=PackedStringArray(\"4.1\")\n"));
  const std::wstring editor = work_ / L"kestrune-4.3/kestrune.editor.exe";
  ASSERT_TRUE(write_file(editor, "MZ"));
  // The engine is saved with an empty version. The only 4.3 within reach is in its folder name, so
  // detection must fill it from there.
  write_settings({project_entry(L"Old name", renamed, L"4.2"), project_entry(L"Kept", nameless, L"3.5")},
                 {engine_entry(L"Mine", editor, L"")});

  HubState hub;
  ASSERT_EQ(2u, hub.projects.size());
  EXPECT_EQ(L"New name", hub.projects[0].name);
  EXPECT_EQ(L"4.4", hub.projects[0].expected_engine_version.text);
  EXPECT_TRUE(hub.projects[0].available);
  EXPECT_EQ(L"Kept", hub.projects[1].name);  // the read failed: old name and version stay
  EXPECT_EQ(L"3.5", hub.projects[1].expected_engine_version.text);
  EXPECT_FALSE(hub.projects[1].available);
  ASSERT_EQ(1u, hub.engines.size());
  EXPECT_EQ(L"4.3", hub.engines[0].engine_version.text);
  EXPECT_EQ(L"Mine", hub.engines[0].display_name);

  // With the executable gone, the refresh marks the engine missing but keeps its name and detected
  // version. The compact "engine_version":"4.3" shows that the refresh saved them too.
  std::filesystem::remove(platform::to_path(editor));
  hub.refresh_catalogue();
  EXPECT_FALSE(hub.engines[0].available);
  EXPECT_EQ(L"Mine", hub.engines[0].display_name);
  EXPECT_EQ(L"4.3", hub.engines[0].engine_version.text);
  EXPECT_NE(std::string::npos, read_file(settings_path()).find("\"engine_version\":\"4.3\""));
}

TEST_F(HubStateTest, ADeferredCheckShowsTheFileFirstThenEndsLikeAStartUp) {
  const std::wstring renamed = make_project(L"renamed", "New name", "4.4");
  const std::wstring gone = work_ / L"gone";
  write_settings({project_entry(L"Old name", renamed, L"4.2"), project_entry(L"Gone", gone, L"4.1")}, {});
  // Taken before the deferred HubState is built, to show that the deferred start writes nothing.
  const std::string written = read_file(settings_path());

  // As the file lists them, nothing looked at and nothing saved yet.
  HubState hub(CatalogueCheck::deferred);
  EXPECT_FALSE(hub.catalogue_checked);
  ASSERT_EQ(2u, hub.projects.size());
  EXPECT_EQ(L"Old name", hub.projects[0].name);
  // Unchecked entries are shown unavailable, even this one whose project.godot exists.
  EXPECT_FALSE(hub.projects[0].available);
  EXPECT_EQ(written, read_file(settings_path()));

  // Then exactly what a start-up that checks at once gives, and saves.
  hub.check_catalogue();
  EXPECT_TRUE(hub.catalogue_checked);
  // Built after check_catalogue has saved, so it starts from the file the deferred object wrote.
  // Both must agree entry by entry.
  const HubState at_once;
  ASSERT_EQ(at_once.projects.size(), hub.projects.size());
  for (std::size_t i = 0; i < hub.projects.size(); ++i) {
    EXPECT_EQ(at_once.projects[i].name, hub.projects[i].name);
    EXPECT_EQ(at_once.projects[i].available, hub.projects[i].available);
  }
  EXPECT_EQ(L"New name", hub.projects[0].name);
  EXPECT_TRUE(hub.projects[0].available);
  EXPECT_FALSE(hub.projects[1].available);
  EXPECT_NE(written, read_file(settings_path()));
}

// The same folder written another way: forward slashes, runs of separators,
// and in the Windows build another case.
std::wstring other_spelling(const std::wstring& folder) {
  std::wstring spelled;
  for (const wchar_t c : folder) {
    if (c == L'\\' || c == L'/') {
      spelled += L"//";
    } else {
#ifdef _WIN32
      spelled += static_cast<wchar_t>(towupper(c));
#else
      spelled += c;
#endif
    }
  }
  return spelled;
}

TEST_F(HubStateTest, ImportSkipsFoldersAlreadyKnownUnderAnySpelling) {
  const std::wstring known = make_project(L"Games/Known", "Known", "4.3");
  const std::wstring fresh = make_project(L"Games/Fresh", "Fresh", "4.2");
  const std::wstring unnamed = work_ / L"Games/Unnamed";
  // Another project.godot without config/name, so this folder has no name to import by.
  ASSERT_TRUE(write_file(unnamed + L"/project.godot", "config/features=PackedStringArray(\"4.1\")\n"));
  write_settings({project_entry(L"Known", known, L"4.3")}, {});
  std::wstring fresh_as_listed = fresh;  // the editor's list writes "/"
  std::replace(fresh_as_listed.begin(), fresh_as_listed.end(), L'\\', L'/');
  // The list holds the known folder respelled, the nameless folder, fresh with forward slashes, a
  // folder that does not exist, fresh respelled, and fresh as written. Only fresh is added, and
  // only once: the known one is already in the catalogue, and the nameless and missing folders
  // give nothing.
  write_project_list(
      {other_spelling(known), unnamed, fresh_as_listed, work_ / L"Games/Gone", other_spelling(fresh), fresh});

  const HubState hub;
  ASSERT_EQ(2u, hub.projects.size());
  EXPECT_EQ(known, hub.projects[0].project_root_path);
  EXPECT_EQ(L"Fresh", hub.projects[1].name);
  // An imported folder is stored with the platform's preferred separators, whichever spelling the
  // list used first.
  EXPECT_EQ(platform::with_preferred_separators(fresh), hub.projects[1].project_root_path);
  EXPECT_EQ(L"4.2", hub.projects[1].expected_engine_version.text);
  EXPECT_TRUE(hub.projects[1].available);
  EXPECT_EQ(2u, kst::testing::saved_settings().projects.size());
}

// Start-up saves what it loaded: an object given a key of its own by hand,
// or a project name from a crafted project.godot of sixty thousand escaped
// quotes, must cost no entry.
TEST_F(HubStateTest, StartUpKeepsEveryEntryAndTheKeysItDoesNotKnow) {
  // 60000 copies of backslash-quote, 120000 bytes, written inside the quoted config/name value.
  std::string crafted_name;
  for (int i = 0; i < 60000; ++i) {
    crafted_name += "\\\"";
  }
  const std::wstring crafted = make_project(L"Games/Crafted", crafted_name, "4.3");
  // A deep folder gives a long path in the saved line.
  const std::wstring first = make_project(L"Games/First/a/b/c/d/e/f/g/h/i/j/k/l", "First", "4.3");
  const std::wstring second = make_project(L"Games/Second", "Second", "4.2");
  write_settings(
      {project_entry(L"First", first, L"4.3"), project_entry(L"Second", second, L"4.2")},
      {engine_entry(L"E1", work_ / L"e1.exe", L"4.3"), engine_entry(L"E2", work_ / L"e2.exe", L"4.2")});
  std::string text = read_file(settings_path());
  // In the form save_settings writes, the first '}' closes the first project object. The key is
  // inserted just before it, inside that object only.
  const std::size_t end_of_first = text.find('}');
  text.insert(end_of_first, ",\"favorite\":true");
  ASSERT_TRUE(write_file(settings_path(), text));
  write_project_list({crafted});

  {
    const HubState hub;
    ASSERT_EQ(3u, hub.projects.size());
    EXPECT_EQ(L"First", hub.projects[0].name);
    EXPECT_EQ(crafted, hub.projects[2].project_root_path);
    EXPECT_EQ(2u, hub.engines.size());
  }
  const HubState again;
  ASSERT_EQ(3u, again.projects.size());
  EXPECT_EQ("\"favorite\":true", again.projects[0].other_fields);
  EXPECT_EQ(std::wstring(60000, L'"'), again.projects[2].name);  // each escape read
  EXPECT_EQ(2u, again.engines.size());
}

// Every written form of a registered folder is that folder; a folder whose
// name differs in case only is another one where case matters, and the same
// one where it does not (Windows).
TEST_F(HubStateTest, RegisteringRefusesEveryFormOfARegisteredFolder) {
#ifdef _WIN32
  // Windows compares folder names without regard to case; the other builds compare case exactly.
  constexpr bool kCaseMatters = false;
#else
  constexpr bool kCaseMatters = true;
#endif
  HubState hub;
  const std::wstring demo = make_project(L"Games/Demo", "Demo", "4.3");
  // Differs from demo only in case. Elsewhere it is its own folder, but on Windows both calls
  // write the same project.godot.
  const std::wstring other = make_project(L"games/demo", "Demo", "4.3");
  std::wstring error;
  ASSERT_TRUE(hub.register_project(demo + L"/", error)) << error;  // kept without the separator

  struct Pick {
    std::wstring folder;
    const wchar_t* error;  // nullptr when accepted
  };
  // A double separator, the plain path, trailing separators, and the project.godot file inside all
  // name the registered folder and must be refused.
  const Pick picks[] = {
      {work_.path() + L"/Games//Demo", L"Project is already registered."},
      {demo, L"Project is already registered."},
      {demo + L"//", L"Project is already registered."},
      {demo + L"/project.godot", L"Project is already registered."},
      {other + L"/project.godot", kCaseMatters ? nullptr : L"Project is already registered."},
      {work_ / L"Games/Missing", L"project.godot not found"},  // read before the duplicate test
  };
  for (const Pick& pick : picks) {
    error.clear();
    const bool added = hub.register_project(pick.folder, error);
    // Registration must succeed exactly when no error is expected, and it must leave the error
    // empty when it does.
    EXPECT_EQ(pick.error == nullptr, added) << platform::wide_to_utf8(pick.folder);
    EXPECT_EQ(pick.error ? pick.error : L"", error) << platform::wide_to_utf8(pick.folder);
  }
  // Only the case-matters build adds other, as a second project; the Windows build keeps just
  // demo.
  const std::size_t expected = kCaseMatters ? 2 : 1;
  ASSERT_EQ(expected, hub.projects.size());
  EXPECT_EQ(demo, hub.projects[0].project_root_path);
  if (kCaseMatters) {
    EXPECT_EQ(other, hub.projects[1].project_root_path);
  }
  EXPECT_EQ(L"Demo", hub.projects[0].name);
  EXPECT_EQ(L"4.3", hub.projects[0].expected_engine_version.text);
  // Each successful registration saves, so the file holds as many projects as memory does.
  EXPECT_EQ(expected, kst::testing::saved_settings().projects.size());
}

TEST_F(HubStateTest, RegisteringEngines) {
  HubState hub;
  const std::wstring exe = work_ / L"Editors/Kestrune 4.3/kestrune.editor.exe";
  ASSERT_TRUE(write_file(exe, "MZ"));
  std::wstring error;
  // The display name comes from the executable's folder, and the version is read from that folder
  // name, since the file holds only "MZ".
  ASSERT_TRUE(hub.register_engine(exe, error)) << error;
  ASSERT_EQ(1u, hub.engines.size());
  EXPECT_EQ(L"Kestrune 4.3", hub.engines[0].display_name);
  EXPECT_EQ(L"4.3", hub.engines[0].engine_version.text);
  EXPECT_TRUE(hub.engines[0].available);

  // The folder holding a registered executable counts as that engine, so it is refused as a
  // duplicate rather than as not found.
  EXPECT_FALSE(hub.register_engine(work_ / L"Editors/Kestrune 4.3", error));  // its folder
  EXPECT_EQ(L"Engine is already registered.", error);
  // A folder with no kestrune.editor.exe in it gives the not-found message, and the engine list
  // keeps its one entry.
  EXPECT_FALSE(hub.register_engine(work_ / L"Editors/None", error));
  EXPECT_EQ(L"kestrune.editor.exe was not found at the selected path", error);
  EXPECT_EQ(1u, hub.engines.size());
  EXPECT_EQ(1u, kst::testing::saved_settings().engines.size());
}

// An editor whose files went missing is shown missing, by the version it
// was known by rather than "unknown".
TEST_F(HubStateTest, AMissingEditorKeepsItsVersion) {
  HubState hub;
  const std::wstring exe = work_ / L"Editors/Kestrune 4.3.1-stable/kestrune.editor.exe";
  ASSERT_TRUE(write_file(exe, "MZ"));
  std::wstring error;
  ASSERT_TRUE(hub.register_engine(exe, error)) << error;
  // The whole Editors tree goes, folder name included, so detection can no longer read anything
  // from it.
  std::filesystem::remove_all(platform::to_path(work_ / L"Editors"));
  hub.refresh_catalogue();
  ASSERT_EQ(1u, hub.engines.size());
  EXPECT_FALSE(hub.engines[0].available);
  EXPECT_EQ(L"4.3.1-stable", hub.engines[0].engine_version.text);
  // The known version is saved too, not only kept in memory.
  EXPECT_EQ(L"4.3.1-stable", kst::testing::saved_settings().engines[0].engine_version.text);
}

TEST(EngineDisplayNameTest, FolderOfTheExecutableOrADefault) {
  // The name is the executable's folder, skipping a bin folder in any case. Where there is no
  // folder name, a bare file name or one at a drive or root, the default is given.
  EXPECT_EQ(L"Kestrune 4.3", engine_display_name(L"D:/Editors/Kestrune 4.3/kestrune.editor.exe"));
  EXPECT_EQ(L"Kestrune Editor", engine_display_name(L"kestrune.editor.exe"));
  EXPECT_EQ(L"Kestrune 4.3", engine_display_name(L"D:/Editors/Kestrune 4.3/bin/kestrune.editor.exe"));
  EXPECT_EQ(L"Kestrune 4.3", engine_display_name(L"D:/Editors/Kestrune 4.3/BIN/kestrune.editor.exe"));
#ifdef _WIN32
  EXPECT_EQ(L"Kestrune 4.3", engine_display_name(L"D:\\Editors\\Kestrune 4.3\\kestrune.editor.exe"));
  EXPECT_EQ(L"Kestrune Editor", engine_display_name(L"E:\\kestrune.editor.exe"));
#else
  EXPECT_EQ(L"Kestrune Editor", engine_display_name(L"/kestrune.editor.exe"));
#endif
}

TEST_F(HubStateTest, RemovingKeepsTheOrderOfTheOthers) {
  write_settings(
      {project_entry(L"A", L"a", L""), project_entry(L"B", L"b", L""), project_entry(L"C", L"c", L"")},
      {engine_entry(L"E", L"e", L"")});
  HubState hub;
  std::wstring error;
  // Index 3 is one past the three projects: refused with the project message.
  EXPECT_FALSE(hub.remove_project(3, error));
  EXPECT_EQ(L"Select a project to remove.", error);
  EXPECT_FALSE(hub.remove_engine(kNoSelection, error));
  EXPECT_EQ(L"Select an engine to remove.", error);
  // Removing saves at once, and B and C keep their order in memory and in the file.
  ASSERT_TRUE(hub.remove_project(0, error));
  ASSERT_EQ(2u, hub.projects.size());
  EXPECT_EQ(L"B", hub.projects[0].name);
  EXPECT_EQ(L"C", hub.projects[1].name);
  ASSERT_TRUE(hub.remove_engine(0, error));
  EXPECT_TRUE(hub.engines.empty());
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(2u, saved.projects.size());
  EXPECT_EQ(L"B", saved.projects[0].name);
  EXPECT_TRUE(saved.engines.empty());
}

TEST_F(HubStateTest, UninstallDeletesOnlyAnEditorTheHubInstalled) {
  const testing::ScopedTempFolder temp_folder(work_ / L"tmp");
  ASSERT_TRUE(testing::make_directories(work_ / L"tmp"));
  // Made by installed_editor with a record, so its folder matches a record of the Hub's.
  const std::wstring installed = installed_editor(work_ / L"Editors/kestrune-4.2-stable", L"4.2-stable");
  // Registered by hand: a marker and a folder named as the Hub names its
  // own, but no record of the Hub's.
  const std::wstring own =
      installed_editor(work_ / L"Editors/kestrune-4.3-stable", L"4.3-stable", false, false);
  // Engine 0 is the hand-registered one and engine 1 is the Hub's.
  write_settings({}, {engine_entry(L"Mine", own, L"4.3"), engine_entry(L"Hub's", installed, L"4.2")});

  HubState hub;
  ASSERT_EQ(2u, hub.engines.size());
  // Only engine 1 is planned as installed by the Hub; the hand editor and the out-of-range index
  // are not.
  EXPECT_FALSE(hub.plan_uninstall(0, false).installed_by_hub);
  EXPECT_FALSE(hub.plan_uninstall(kNoSelection, false).installed_by_hub);
  ASSERT_TRUE(hub.plan_uninstall(1, false).installed_by_hub);
  EXPECT_EQ(work_ / L"Editors/kestrune-4.2-stable", hub.plan_uninstall(1, false).folder);

  // The folder the Hub's install was made in. It is empty once that install is gone.
  EXPECT_EQ(work_ / L"Editors", hub.last_install_parent());
  // The 4.2 editor serves a 4.2.1 project, while neither editor serves 4.1. After the uninstall,
  // the 4.3 editor does not serve 4.2 either.
  EXPECT_TRUE(hub.has_compatible_engine(parse_engine_version(L"4.2.1")));
  EXPECT_FALSE(hub.has_compatible_engine(parse_engine_version(L"4.1")));

  std::wstring error;
  // Refused with the text that points the user to Remove, and the hand editor's files stay.
  EXPECT_FALSE(hub.uninstall_engine(0, error));
  EXPECT_EQ(L"This editor was not installed by the Hub. Remove unregisters it without deleting anything.",
            error);
  EXPECT_TRUE(platform::path_exists(own));
  EXPECT_FALSE(hub.uninstall_engine(kNoSelection, error));
  EXPECT_EQ(L"Select an engine to uninstall.", error);

  // The Hub's folder is deleted, its engine is removed and saved, and its install record is
  // dropped. The hand editor is untouched.
  ASSERT_TRUE(hub.uninstall_engine(1, error)) << platform::wide_to_utf8(error);
  EXPECT_FALSE(platform::path_exists(work_ / L"Editors/kestrune-4.2-stable"));
  EXPECT_TRUE(platform::path_exists(own));
  ASSERT_EQ(1u, hub.engines.size());
  EXPECT_EQ(own, hub.engines[0].editor_exe_path);
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(1u, saved.engines.size());
  EXPECT_EQ(own, saved.engines[0].editor_exe_path);
  EXPECT_EQ(L"", hub.last_install_parent());
  EXPECT_FALSE(hub.has_compatible_engine(parse_engine_version(L"4.2")));
  EXPECT_TRUE(read_install_records(records_path()).empty());  // its record went with it
}

TEST_F(HubStateTest, ACopiedMarkerOrAFolderNamedLikeAnInstallProvesNothing) {
  // The user's own tree, named like an install of the Hub's, holding their
  // projects, with an editor registered by hand deep inside and a marker
  // copied beside it.
  const std::wstring tree = work_ / L"kestrune-4.3-stable";
  const std::wstring project = make_project(L"kestrune-4.3-stable/games/Demo", "Demo", "4.3");
  // The marker sits beside the hand editor deep inside the tree, copied with the same version text
  // an install writes.
  const std::wstring hand = installed_editor(tree + L"/tools/custom/bin", L"4.3-stable", false, false);
  write_settings({}, {engine_entry(L"custom", hand, L"4.3-stable")});
  // A record of another folder, moved away since and replaced by the tree,
  // does not make the tree the Hub's either.
  InstallRecord stale;
  stale.install_folder = tree;
  stale.version = L"4.3-stable";
  stale.editor_exe_path = hand;
  ASSERT_TRUE(testing::make_directories(work_ / L"gone"));
  // The identity is read from a different folder, so this record names the tree's path but
  // identifies another folder.
  ASSERT_TRUE(platform::read_file_identity(work_ / L"gone", stale.identity));
  ASSERT_TRUE(write_install_records(records_path(), {stale}));

  HubState hub;
  // Even with the second argument true, neither the name, the marker nor a record whose identity
  // does not match makes the tree the Hub's.
  const UninstallPlan plan = hub.plan_uninstall(0, true);
  EXPECT_FALSE(plan.installed_by_hub);
  std::wstring error;
  EXPECT_FALSE(hub.uninstall_engine(0, error));
  EXPECT_EQ(L"This editor was not installed by the Hub. Remove unregisters it without deleting anything.",
            error);
  // Refused, so the hand editor and the user's project both stay on disk.
  EXPECT_TRUE(platform::path_exists(hand));
  EXPECT_TRUE(platform::path_exists(project + L"/project.godot"));
  EXPECT_EQ(1u, hub.engines.size());
}

TEST_F(HubStateTest, UninstallRefusesAFolderThatHoldsOtherRegisteredEntriesAndNamesThem) {
  const testing::ScopedTempFolder temp_folder(work_ / L"tmp");
  ASSERT_TRUE(testing::make_directories(work_ / L"tmp"));
  const std::wstring folder = work_ / L"Editors/kestrune-4.3-stable";
  // in_bin puts the executable in folder/bin, while the record names folder itself.
  const std::wstring editor = installed_editor(folder, L"4.3-stable", true);
  // The same executable registered a second time, written otherwise: it goes too.
  const std::wstring other_spelling = work_ / L"Editors//kestrune-4.3-stable/./bin/kestrune.editor.exe";
  // Another install made inside it (as the window once let happen), and a
  // project kept in it.
  const std::wstring inner = installed_editor(folder + L"/kestrune-4.2.2-stable", L"4.2.2-stable", true);
  // The project lies inside the install folder, next to the inner install.
  const std::wstring project = make_project(L"Editors/kestrune-4.3-stable/My Game", "My Game", "4.3");
  write_settings(
      {project_entry(L"My Game", project, L"4.3")},
      {engine_entry(L"a", editor, L"4.3-stable"), engine_entry(L"b", other_spelling, L"4.3-stable"),
       engine_entry(L"c", inner, L"4.2.2-stable")});

  HubState hub;
  // plan.going lists every engine entry removed with the folder, which are both spellings of the
  // one executable. plan.blocking names each other registered entry inside it, the inner editor
  // first and then the project, and plan.problem joins them into one sentence.
  UninstallPlan plan = hub.plan_uninstall(0, true);
  ASSERT_TRUE(plan.installed_by_hub);
  EXPECT_EQ(folder, plan.folder);
  EXPECT_EQ((std::vector<std::size_t>{0, 1}), plan.going);
  ASSERT_EQ(2u, plan.blocking.size());
  EXPECT_EQ(L"the editor 4.2.2-stable (" + inner + L")", plan.blocking[0]);
  EXPECT_EQ(L"the project My Game (" + project + L")", plan.blocking[1]);
  EXPECT_EQ(folder + L" is not deleted: it holds the editor 4.2.2-stable (" + inner +
                L") and the project My Game (" + project +
                L"). Move them out of it, or remove them from the Hub, first.",
            plan.problem);
  std::wstring error;
  // uninstall_engine gives the planned problem word for word and deletes nothing.
  EXPECT_FALSE(hub.uninstall_engine(0, error));
  EXPECT_EQ(plan.problem, error);
  EXPECT_TRUE(platform::path_exists(inner));
  EXPECT_TRUE(platform::path_exists(project + L"/project.godot"));

  // The inner install itself may go: nothing registered lies in it.
  plan = hub.plan_uninstall(2, true);
  EXPECT_EQ(L"", plan.problem);
  EXPECT_EQ(std::vector<std::size_t>{2}, plan.going);
  ASSERT_TRUE(hub.uninstall_engine(2, error)) << platform::wide_to_utf8(error);
  // Removing the project only unregisters it; its files stay in the folder and are counted next.
  ASSERT_TRUE(hub.remove_project(0, error));

  // Once both are gone the question names the folder, its size and both
  // entries that go with it.
  plan = hub.plan_uninstall(0, true);
  ASSERT_EQ(L"", plan.problem);
  // The folder then holds the 2-byte editor, the 10-byte marker text "4.3-stable" and the
  // project's project.godot, so the size is 12 plus that file's length.
  EXPECT_EQ(2u + 10u + read_file(project + L"/project.godot").size(), plan.size);
  // The question names the folder and its size, then lists each engine that goes on its own line,
  // in plan order.
  EXPECT_EQ(L"Uninstalling deletes " + folder + L" (" + size_text(plan.size) +
                L") with everything in it, and removes from the Hub:\n  the editor 4.3-stable (" + editor +
                L")\n  the editor 4.3-stable (" + other_spelling + L")\nDelete it?",
            uninstall_question(plan, hub.engines));
  EXPECT_EQ(L"Uninstall 4.3-stable (" + size_text(plan.size) + L")", uninstall_button_label(plan));
  // Uninstalling through index 1, the other spelling, deletes the same folder and takes both
  // entries with it.
  ASSERT_TRUE(hub.uninstall_engine(1, error)) << platform::wide_to_utf8(error);
  EXPECT_FALSE(platform::path_exists(folder));
  EXPECT_TRUE(hub.engines.empty());
  EXPECT_TRUE(kst::testing::saved_settings().engines.empty());
}

TEST_F(HubStateTest, AnInstallStaysOutOfRegisteredInstallsAndProjects) {
  const std::wstring recorded = work_ / L"Editors/kestrune-4.3-stable";
  // The record names the folder, while the registered executable lies in bin below it.
  installed_editor(recorded, L"4.3-stable", true);
  const std::wstring by_hand = installed_editor(work_ / L"Tools/My Editor", L"4.1-stable", false, false);
  const std::wstring project = make_project(L"Games/Space Cat", "Space Cat", "4.3");
  write_settings({project_entry(L"Space Cat", project, L"4.3")},
                 {engine_entry(L"4.3", recorded + L"/bin/kestrune.editor.exe", L"4.3-stable"),
                  engine_entry(L"mine", by_hand, L"4.1-stable")});
  const HubState hub;
  struct Case {
    std::wstring target;
    std::wstring problem_after_target;  // empty: allowed
  };
  // install_target_problem gives an empty text when the target is allowed, and otherwise the
  // target followed by the reason. A target inside, at, or below a recorded install (spelled with
  // "./" too), inside a hand editor's folder, or inside a registered project is refused. Siblings
  // of these are allowed.
  const std::vector<Case> cases = {
      {recorded + L"/kestrune-4.2.2-stable", L" is inside the install of 4.3-stable."},
      {recorded + L"/bin/deeper/kestrune-4.2.2-stable", L" is inside the install of 4.3-stable."},
      {work_ / L"Editors/./kestrune-4.3-stable/kestrune-4.2-stable",
       L" is inside the install of 4.3-stable."},
      {recorded, L" is inside the install of 4.3-stable."},
      {work_ / L"Tools/My Editor/kestrune-4.2-stable", L" is inside the install of 4.1-stable."},
      {project + L"/editors/kestrune-4.2-stable", L" is inside the project Space Cat."},
      {work_ / L"Editors/kestrune-4.2-stable", L""},
      {work_ / L"Tools/kestrune-4.2-stable", L""},
      {work_ / L"Games/kestrune-4.2-stable", L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.problem_after_target.empty() ? L"" : c.target + c.problem_after_target,
              hub.install_target_problem(c.target, L"4.2.2-stable"))
        << platform::wide_to_utf8(c.target);
  }
}

// Both front ends ask here before an install: whether the version is
// already a registered editor's, and whether the folder chosen already
// holds it.
TEST_F(HubStateTest, AnInstalledVersionIsNamedWithItsFolderAndAFolderHoldingItIsRefused) {
  // The record keeps the install folder, while the executable lies in its bin.
  const std::wstring recorded = work_ / L"Editors/kestrune-4.3-stable";
  const std::wstring recorded_editor = installed_editor(recorded, L"4.3-stable", true);
  const std::wstring by_hand = installed_editor(work_ / L"Tools/My Editor", L"4.1-stable", false, false);
  // The record keeps the version as the feed wrote it; detection reads less.
  const std::wstring custom = work_ / L"Editors/kestrune-4.2-custom build";
  const std::wstring custom_editor = installed_editor(custom, L"4.2-custom build");
  // Forgotten by the Hub, left on the disk.
  const std::wstring left = work_ / L"Editors/kestrune-4.4-stable";
  installed_editor(left, L"4.4-stable", false, false);
  // A folder of the user's with a file in it and no editor.
  const std::wstring unrelated = work_ / L"Editors/kestrune-4.5-stable";
  ASSERT_TRUE(write_file(unrelated + L"/notes.txt", "mine"));
  write_settings({}, {engine_entry(L"4.3", recorded_editor, L"4.3-stable"),
                      engine_entry(L"mine", by_hand, L"4.1-stable"),
                      engine_entry(L"custom", custom_editor, L"4.2-custom build"),
                      engine_entry(L"gone", work_ / L"Gone/kestrune.editor.exe", L"4.0-stable")});
  const HubState hub;
  ASSERT_EQ(4u, hub.engines.size());

  struct Installed {
    const wchar_t* version;
    std::optional<std::size_t> engine;  // none: not installed
    std::wstring folder;
  };
  const std::vector<Installed> installed = {
      {L"4.3-stable", 0, recorded},  // the record's folder, not the executable's
      {L"4.1-stable", 1, work_ / L"Tools/My Editor"},
      {L"4.2-custom build", 2, custom},    // as recorded
      {L"4.3", std::nullopt, L""},         // only the exact version
      {L"4.0-stable", std::nullopt, L""},  // its editor is gone
      {L"4.4-stable", std::nullopt, L""},  // not registered
      {L"", std::nullopt, L""},
  };
  for (const Installed& c : installed) {
    // Found only for an available engine whose version text matches exactly. The folder is the
    // record's install folder for a Hub install and the executable's folder otherwise.
    const std::optional<InstalledVersion> found = hub.installed_version(c.version);
    ASSERT_EQ(c.engine.has_value(), found.has_value()) << platform::wide_to_utf8(c.version);
    if (found) {
      EXPECT_EQ(*c.engine, found->engine_index);
      EXPECT_EQ(c.folder, found->folder);
      // The message names the version and the folder, built from the lookup's result.
      EXPECT_EQ(std::wstring(c.version) + L" is already installed at " + c.folder + L".",
                already_installed_text(c.version, *found));
    }
  }

  struct Target {
    std::wstring target;
    const wchar_t* version;
    std::wstring problem_after_target;  // empty: allowed
  };
  // A target that already holds the requested version is refused even when the Hub no longer lists
  // it, because the marker there is read. A different version at a recorded install falls back to
  // the "inside" check.
  const std::vector<Target> targets = {
      {recorded, L"4.3-stable", L" already holds 4.3-stable."},
      {work_ / L"Editors/./kestrune-4.3-stable", L"4.3-stable", L" already holds 4.3-stable."},
      {custom, L"4.2-custom build", L" already holds 4.2-custom build."},
      {left, L"4.4-stable", L" already holds 4.4-stable."},
      // Another version there: what lies around it counts, as before.
      {recorded, L"4.3.1-stable", L" is inside the install of 4.3-stable."},
      // Files of the user's, no editor: the install itself says the folder
      // is not empty.
      {unrelated, L"4.5-stable", L""},
      {work_ / L"Editors/kestrune-4.6-stable", L"4.6-stable", L""},
  };
  for (const Target& c : targets) {
    EXPECT_EQ(c.problem_after_target.empty() ? L"" : c.target + c.problem_after_target,
              hub.install_target_problem(c.target, c.version))
        << platform::wide_to_utf8(c.target) << " " << platform::wide_to_utf8(c.version);
  }
}

// A pipeline's successful result for an editor made by hand in folder.
ReleaseInstallResult installed_result(const std::wstring& folder, const std::wstring& version) {
  // success is set and the folder's identity is read after the executable is written, so the
  // result matches the folder as it stands.
  ReleaseInstallResult result;
  result.success = true;
  result.install_dir = folder;
  result.version = version;
  result.editor_exe_path = platform::join_path(folder, L"kestrune.editor.exe");
  EXPECT_TRUE(write_file(result.editor_exe_path, "MZ"));
  EXPECT_TRUE(platform::read_file_identity(folder, result.install_identity));
  return result;
}

TEST_F(HubStateTest, ARegistrationThatFailsUndoesTheInstallWithOneMessage) {
  HubState hub;
  std::wstring error;
  // Committed: recorded, registered, and then uninstallable.
  const ReleaseInstallResult good = installed_result(work_ / L"Editors/kestrune-4.3-stable", L"4.3-stable");
  // A committed install gets a record, a catalogue entry and a save. After that its folder plans
  // as the Hub's and becomes the last install parent.
  ASSERT_TRUE(hub.register_installed_editor(good, error)) << platform::wide_to_utf8(error);
  ASSERT_EQ(1u, read_install_records(records_path()).size());
  ASSERT_TRUE(hub.plan_uninstall(0, false).installed_by_hub);
  EXPECT_EQ(good.install_dir, hub.plan_uninstall(0, false).folder);
  EXPECT_EQ(work_ / L"Editors", hub.last_install_parent());

  enum class Step { lock, record, save, already_registered };
  struct Case {
    Step step;
    bool folder_was_there;
  };
  // Each case makes one stage fail. Only in the save case did the folder exist before, so undoing
  // must empty it rather than remove it.
  for (const Case c : {Case{Step::lock, false}, Case{Step::record, false}, Case{Step::save, true},
                       Case{Step::already_registered, false}}) {
    // The step's number labels any failure inside this round.
    SCOPED_TRACE(static_cast<int>(c.step));
    const std::wstring dir = work_ / L"Editors/kestrune-4.2-stable";
    ReleaseInstallResult result = installed_result(dir, L"4.2-stable");
    result.install_dir_was_there = c.folder_was_there;
    bool registered = false;
    if (c.step == Step::lock) {
      // Another program holds the catalogue's lock longer than a change waits.
      platform::FileLock held;
      std::wstring problem;
      ASSERT_EQ(platform::LockResult::locked,
                held.lock(settings_path() + L".lock", std::chrono::seconds(1), nullptr, problem));
      hub.lock_wait = std::chrono::milliseconds(100);
      registered = hub.register_installed_editor(result, error);
      hub.lock_wait = std::chrono::seconds(15);
    } else if (c.step == Step::record) {
      // installs.json cannot be replaced: a folder stands at its name.
      std::filesystem::rename(platform::to_path(records_path()), platform::to_path(work_ / L"records-aside"));
      ASSERT_TRUE(testing::make_directories(records_path() + L"/blocked"));
      registered = hub.register_installed_editor(result, error);
      std::filesystem::remove_all(platform::to_path(records_path()));
      std::filesystem::rename(platform::to_path(work_ / L"records-aside"), platform::to_path(records_path()));
    } else if (c.step == Step::save) {
      // On Windows the record is written, then settings.json cannot be
      // replaced; natively no file of this process can grow, so the record
      // is where it stops.
      testing::BlockedReplace blocked(settings_path());
      ASSERT_TRUE(blocked.active());
      registered = hub.register_installed_editor(result, error);
    } else {
      // Registering the same executable by hand first makes the commit find a duplicate. Removing
      // that hand entry after keeps the next round starting from the good install alone.
      std::wstring ignored;
      ASSERT_TRUE(hub.register_engine(result.editor_exe_path, ignored)) << platform::wide_to_utf8(ignored);
      registered = hub.register_installed_editor(result, error);
      EXPECT_EQ(L"Engine is already registered. The install was undone.", error);
      ASSERT_TRUE(hub.remove_engine(1, ignored));
    }
    EXPECT_FALSE(registered);
    // Every failed stage gives its own reason followed by the same sentence about the undo.
    EXPECT_TRUE(error.ends_with(L" The install was undone.")) << platform::wide_to_utf8(error);
    // The folder is gone (or empty again, when it was there before), the
    // catalogue and the records hold the first install only.
    EXPECT_EQ(c.folder_was_there, platform::path_exists(dir));
    EXPECT_FALSE(platform::path_exists(result.editor_exe_path));
    ASSERT_EQ(1u, hub.engines.size());
    EXPECT_EQ(good.editor_exe_path, hub.engines[0].editor_exe_path);
    ASSERT_EQ(1u, kst::testing::saved_settings().engines.size());
    const std::vector<InstallRecord> records = read_install_records(records_path());
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(good.install_dir, records[0].install_folder);
    // Whatever is left of the folder is removed so that the next case can make it anew.
    std::filesystem::remove_all(platform::to_path(dir));
  }

  // A folder that is no longer the one installed is not removed.
  ReleaseInstallResult swapped = installed_result(work_ / L"Editors/kestrune-4.1-stable", L"4.1-stable");
  // The installed folder is moved away and a new file is written at the old executable path. A
  // different folder now stands at install_dir, so its identity no longer matches the result's.
  std::filesystem::rename(platform::to_path(swapped.install_dir), platform::to_path(work_ / L"aside"));
  ASSERT_TRUE(write_file(swapped.editor_exe_path, "someone else's"));
  EXPECT_FALSE(hub.register_installed_editor(swapped, error));
  // Registration fails, and the other folder's file is left as it was.
  EXPECT_EQ("someone else's", read_file(swapped.editor_exe_path));
  EXPECT_EQ(1u, hub.engines.size());
}

TEST_F(HubStateTest, AChangeStartsFromTheFileSoAnotherProgramsChangesStay) {
  const std::wstring a = make_project(L"A", "A", "4.3");
  const std::wstring b = make_project(L"B", "B", "4.3");
  const std::wstring c = make_project(L"C", "C", "4.3");
  std::wstring error;
  // Two HubStates over one file. Each change rereads the file before applying, so B, saved by the
  // second, is kept when the first saves C.
  HubState window;  // both open at once, as the window and the command line
  HubState command_line;
  ASSERT_TRUE(window.register_project(a, error));
  ASSERT_TRUE(command_line.register_project(b, error)) << platform::wide_to_utf8(error);
  ASSERT_TRUE(window.register_project(c, error));
  ASSERT_EQ(3u, window.projects.size());  // B came in with the file
  EXPECT_EQ(3u, kst::testing::saved_settings().projects.size());

  // The window's list still shows A first; the command line removes A
  // meanwhile, then the window removes what it shows as C: it is found by
  // its folder, not by its place.
  EXPECT_FALSE(window.reload_if_changed());  // nothing new yet
  ASSERT_TRUE(command_line.remove_project(0, error));
  EXPECT_TRUE(window.reload_if_changed());
  ASSERT_EQ(2u, window.projects.size());
  // Index 1 in the reloaded list is C, found by its folder. Removing it leaves just B in the file.
  ASSERT_TRUE(window.remove_project(1, error));
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(1u, saved.projects.size());
  EXPECT_EQ(b, saved.projects[0].project_root_path);
}

TEST_F(HubStateTest, FailedSaveKeepsTheChangeInMemoryAndTheFileAsItWas) {
  HubState hub;
  const std::string before = read_file(settings_path());
  const std::wstring demo = make_project(L"Demo", "Demo", "4.3");
  std::wstring error;
  {
    // While blocked is in scope, settings.json cannot be replaced.
    testing::BlockedReplace blocked(settings_path());
    ASSERT_TRUE(blocked.active());
    EXPECT_FALSE(hub.register_project(demo, error));
  }
  // The registration fails with this message, yet the project stays in memory and the file keeps
  // its old bytes.
  EXPECT_EQ(L"Failed to open settings.json for writing.", error);
  EXPECT_EQ(1u, hub.projects.size());
  EXPECT_EQ(before, read_file(settings_path()));
}

// One call of check_project_open: the project index, the engine index or none, the expected
// message, and whether it blocks the open.
struct OpenCheckCase {
  std::size_t project;
  std::optional<std::size_t> engine;
  const wchar_t* text;
  bool blocking;
};

// A blocking message stops the open. A non-blocking one is a question for the user, and an empty
// text means go ahead. The checks run in a fixed order: the project selection, registered engines,
// the engine index, then the project's and the engine's availability, then unknown versions and
// mismatches.
TEST_F(HubStateTest, OpenChecksInTheirOrder) {
  HubState hub;
  bool blocking = false;
  EXPECT_EQ(L"Select a project to open.", hub.check_project_open(0, std::nullopt, blocking));
  EXPECT_TRUE(blocking);
  hub.projects = {project_entry(L"P", L"p", L"")};
  EXPECT_EQ(L"No engines are registered.", hub.check_project_open(0, std::nullopt, blocking));

  // The four projects cover a known version, no version, a missing project and a patch version.
  hub.projects = {
      project_entry(L"4.3", L"a", L"4.3"),             // 0
      project_entry(L"none", L"b", L""),               // 1
      project_entry(L"missing", L"c", L"4.3", false),  // 2
      project_entry(L"4.3.2", L"d", L"4.3.2-stable"),  // 3
  };
  // The four engines cover a newer patch, another minor version, no version and a missing editor.
  hub.engines = {
      engine_entry(L"4.3.7", L"e", L"4.3.7"),         // 0
      engine_entry(L"4.4", L"f", L"4.4"),             // 1
      engine_entry(L"unknown", L"g", L""),            // 2
      engine_entry(L"missing", L"h", L"4.3", false),  // 3
  };
  // With no engine chosen the first one, 4.3.7, is taken, which serves the 4.3 project. 4.3.7 also
  // serves the 4.3.2-stable project without a question.
  const OpenCheckCase cases[] = {
      {kNoSelection, 0, L"Select a project to open.", true},
      {4, std::nullopt, L"Select a project to open.", true},
      {0, 4, L"Select a valid engine.", true},
      {0, kNoSelection, L"Select a valid engine.", true},
      {2, 3, L"Selected project is unavailable.", true},
      {0, 3, L"Selected engine is unavailable.", true},
      {1, 2, L"Project version is unknown.\n\nOpen the project with the selected engine anyway?", false},
      {0, 2,
       L"Selected engine version is unknown.\n\nProject expects 4.3.\nOpen with the selected engine anyway?",
       false},
      {0, std::nullopt, L"", false},  // no engine selected: the first
      {3, 0, L"", false},
      {0, 1,
       L"Version mismatch detected.\n\nProject expects: 4.3\nSelected engine: 4.4\n\nOpen with this engine "
       L"anyway?",
       false},
  };
  for (const OpenCheckCase& c : cases) {
    // Set to the opposite of the expected value, so the test fails unless each call writes
    // blocking.
    blocking = !c.blocking;
    EXPECT_EQ(c.text, hub.check_project_open(c.project, c.engine, blocking)) << c.project;
    EXPECT_EQ(c.blocking, blocking) << c.project;
  }
}

TEST_F(HubStateTest, OpenAndCreateStartTheChosenEditor) {
  HubState hub;
  std::wstring error;
  // With no engines, creating fails before any engine index is looked at.
  EXPECT_FALSE(hub.create_project(std::nullopt, error));
  EXPECT_EQ(L"No engines are registered.", error);

  // A real editor copy is needed here because a process is started. An empty path means the copy
  // failed.
  const std::wstring editor = testing::stage_editor_copy(work_ / L"Editors/First");
  ASSERT_FALSE(editor.empty());
  const std::wstring project = make_project(L"Games/My Demo", "Demo", "4.3");
  hub.projects = {project_entry(L"Demo", project, L"4.3")};
  hub.engines = {engine_entry(L"First", editor, L"4.3"),
                 engine_entry(L"Second", work_ / L"Editors/Second/kestrune.editor.exe", L"4.3", false)};

  EXPECT_FALSE(hub.open_project(1, std::nullopt, error));
  EXPECT_EQ(L"Select a project to open.", error);
  EXPECT_FALSE(hub.open_project(0, 2, error));
  EXPECT_EQ(L"Select a valid engine.", error);
  // open_project checks only that the executable exists; availability is left to
  // check_project_open. create_project, below, refuses an unavailable engine itself.
  EXPECT_FALSE(hub.open_project(0, 1, error));  // availability is check_project_open's
  EXPECT_EQ(L"Selected editor executable does not exist.", error);
  EXPECT_FALSE(hub.create_project(1, error));
  EXPECT_EQ(L"Selected engine is unavailable.", error);
  EXPECT_FALSE(hub.create_project(kNoSelection, error));
  EXPECT_EQ(L"Select a valid engine.", error);

  const std::wstring open_record = work_ / L"open.txt";
  {
    // While the variable is set, the started editor writes the arguments it got to that file,
    // which the test waits for after both launches.
    ScopedEnvironmentVariable output(testing::kEditorOutputVariable, open_record);
    ASSERT_TRUE(hub.open_project(0, std::nullopt, error)) << error;
  }
  const std::wstring create_record = work_ / L"create.txt";
  {
    ScopedEnvironmentVariable output(testing::kEditorOutputVariable, create_record);
    ASSERT_TRUE(hub.create_project(std::nullopt, error)) << error;
  }
  testing::EditorRecord record;
  ASSERT_TRUE(testing::wait_for_editor_record(open_record, record));
  // The editor gets -e and --path with the project folder when opening, and -p with --new-project
  // when creating.
  EXPECT_EQ((std::vector<std::wstring>{editor, L"-e", L"--path", project}), record.arguments);
  ASSERT_TRUE(testing::wait_for_editor_record(create_record, record));
  EXPECT_EQ((std::vector<std::wstring>{editor, L"-p", L"--new-project"}), record.arguments);
  // Both started editors must have ended before the test's folders are removed.
  EXPECT_TRUE(testing::wait_until_no_child_process());
}

// A catalogue written by another tool (indented, as Python writes it) is read
// whole, and left in its form until something changes.
TEST_F(HubStateTest, ACatalogueInAnotherFormIsReadWholeAndLeftAsItIs) {
  const std::wstring cat = make_project(L"Games/Cat", "Cat", "4.3");
  // An indented catalogue with an extra favorite key on the project.
  const std::string indented =
      "{\n  \"schema_version\": 1,\n  \"projects\": [\n    {\n      \"name\": \"Cat\",\n"
      "      \"project_root_path\": \"" +
      escape_settings_text(cat) + "\"" +
      ",\n      \"expected_engine_version\": \"4.3\",\n      \"favorite\": true\n    }\n  ],\n"
      "  \"engines\": []\n}\n";
  ASSERT_TRUE(write_file(settings_path(), indented));
  {
    const HubState hub;
    ASSERT_EQ(1u, hub.projects.size());
    EXPECT_TRUE(hub.projects[0].available);
    // Reading changed nothing, so the file keeps its indented form byte for byte.
    EXPECT_EQ(indented, read_file(settings_path()));
  }
  HubState hub;
  std::wstring error;
  // The first change rewrites the file in the Hub's own form, keeping the unknown key in
  // other_fields.
  ASSERT_TRUE(hub.register_project(make_project(L"Games/Dog", "Dog", "4.2"), error));
  const LoadedSettings saved = kst::testing::saved_settings();
  EXPECT_EQ(SettingsFileState::read, saved.state);
  ASSERT_EQ(2u, saved.projects.size());
  EXPECT_EQ("\"favorite\":true", saved.projects[0].other_fields);
  EXPECT_TRUE(hub.take_settings_notice().empty());
}

// A file that is not JSON still gives what it shows; before the first save
// over it, its bytes are kept aside and the user is told where.
TEST_F(HubStateTest, ADamagedCatalogueIsCopiedAsideBeforeTheFirstSave) {
  const std::wstring cat = make_project(L"Cat", "Cat", "4.3");
  // One well-formed project line from format_project_line, then a second entry that is never
  // closed, so the file is not valid JSON.
  const std::string damaged = "{\"projects\": [" + format_project_line(project_entry(L"Cat", cat, L"4.3")) +
                              ",\n {\"name\": \"Lost\", \"project_root_path\": \"C:\\\\x\"";
  ASSERT_TRUE(write_file(settings_path(), damaged));
  HubState hub;
  ASSERT_EQ(1u, hub.projects.size());
  // Only Cat is taken; reading alone writes nothing over the damaged file.
  EXPECT_EQ(damaged, read_file(settings_path()));  // nothing changed: nothing written
  EXPECT_NE(std::wstring::npos, hub.take_settings_notice().find(L"could not be read (it is not valid JSON)"));

  std::wstring error;
  // The first save over the damaged file copies its bytes aside first.
  ASSERT_TRUE(hub.register_project(make_project(L"Dog", "Dog", "4.2"), error))
      << platform::wide_to_utf8(error);
  std::vector<std::wstring> copies;
  for (const auto& entry :
       std::filesystem::directory_iterator(platform::to_path(app_data_ / L"Kestrune/Hub"))) {
    const std::wstring name = platform::path_text(entry.path().filename());
    // rfind with position 0 matches only at the start, so this is a starts-with test on the copy's
    // name.
    if (name.rfind(L"settings.json.unreadable-", 0) == 0) {
      copies.push_back(platform::path_text(entry.path()));
    }
  }
  ASSERT_EQ(1u, copies.size());
  EXPECT_EQ(damaged, read_file(copies[0]));
  const std::wstring notice = hub.take_settings_notice();
  // The notice after the save names the copy's file.
  EXPECT_NE(std::wstring::npos, notice.find(platform::file_name(copies[0])))
      << platform::wide_to_utf8(notice);
  EXPECT_TRUE(hub.take_settings_notice().empty());  // said once
  EXPECT_EQ(2u, kst::testing::saved_settings().projects.size());
}

TEST_F(HubStateTest, ACatalogueThatCannotBeReadIsNeverWritten) {
  // A folder standing at settings.json's name cannot be read as a file.
  ASSERT_TRUE(testing::make_directories(settings_path()));  // no file can be read there
  HubState hub;
  EXPECT_NE(std::wstring::npos, hub.take_settings_notice().find(L"Cannot read"));
  std::wstring error;
  EXPECT_FALSE(hub.register_project(make_project(L"Cat", "Cat", "4.3"), error));
  // A change is refused, and its error starts with "Cannot read" and the settings path, so nothing
  // is written over it.
  EXPECT_EQ(0u, error.find(L"Cannot read " + SettingsStore().settings_file_path()))
      << platform::wide_to_utf8(error);
  EXPECT_TRUE(std::filesystem::is_directory(platform::to_path(settings_path())));
}

TEST_F(HubStateTest, AListingLooksButNeverWrites) {
  const std::wstring cat = make_project(L"Cat", "Cat", "4.3");
  write_project_list({cat});
  // A read-only HubState imports the list in memory but creates neither the settings file nor its
  // lock.
  const HubState listing(CatalogueCheck::read_only);
  ASSERT_EQ(1u, listing.projects.size());  // imported in memory
  EXPECT_FALSE(platform::path_exists(settings_path()));
  EXPECT_FALSE(platform::path_exists(settings_path() + L".lock"));
}

// A project removed by hand that the editor's own list names does not come
// back with the next refresh or start, until the user adds it again.
TEST_F(HubStateTest, ARemovedProjectStaysRemovedUntilAddedAgain) {
  const std::wstring cat = make_project(L"Cat", "Cat", "4.3");
  const std::wstring dog = make_project(L"Dog", "Dog", "4.3");
  write_project_list({cat, dog});
  HubState hub;
  ASSERT_EQ(2u, hub.projects.size());
  std::wstring error;
  // Cat is removed while the editor's list still names it.
  ASSERT_TRUE(hub.remove_project(0, error));
  hub.refresh_catalogue();
  ASSERT_EQ(1u, hub.projects.size());
  EXPECT_EQ(dog, hub.projects[0].project_root_path);
  {
    // A restart loads the saved dismissed list, so Cat is neither imported again nor shown.
    const HubState restarted;
    EXPECT_EQ(1u, restarted.projects.size());
    EXPECT_EQ(std::vector<std::wstring>{cat}, restarted.dismissed_projects);
  }
  // Registering by another spelling clears the dismissal.
  ASSERT_TRUE(hub.register_project(cat + L"/", error)) << platform::wide_to_utf8(error);  // another spelling
  EXPECT_TRUE(hub.dismissed_projects.empty());
  write_project_list({dog});
  // Cat, added back at the end, is no longer in the list, so removing it leaves nothing to
  // remember. Dog, still listed, is remembered.
  ASSERT_TRUE(hub.remove_project(1, error));  // not named by the list any more: nothing to remember
  EXPECT_TRUE(hub.dismissed_projects.empty());
  ASSERT_TRUE(hub.remove_project(0, error));
  EXPECT_EQ(std::vector<std::wstring>{dog}, hub.dismissed_projects);
}

TEST_F(HubStateTest, ALockThatCannotBeTakenSaysWhyAndChangesNothing) {
  HubState hub;
  const std::string before = read_file(settings_path());
  const std::wstring cat = make_project(L"Cat", "Cat", "4.3");
  std::wstring error;
  {
    // Removes the lock file a save left earlier, so that a folder can take its name.
    std::filesystem::remove(platform::to_path(settings_path() + L".lock"));
    ASSERT_TRUE(testing::make_directories(settings_path() + L".lock"));  // no file can be opened there
    EXPECT_FALSE(hub.register_project(cat, error));
    // The error names the lock file's path, followed by the reason in parentheses.
    EXPECT_EQ(0u,
              error.find(L"Cannot use the lock file " + SettingsStore().settings_file_path() + L".lock ("))
        << platform::wide_to_utf8(error);
    std::filesystem::remove(platform::to_path(settings_path() + L".lock"));
  }
  platform::FileLock other;  // another program's change, which the user gives up waiting for
  std::wstring ignored;
  ASSERT_EQ(platform::LockResult::locked,
            other.lock(settings_path() + L".lock", std::chrono::seconds(1), nullptr, ignored));
  // A deferred start-up waits once, 50 ms here, then reports the held lock. It still counts the
  // catalogue as checked.
  HubState starting(CatalogueCheck::deferred);  // a start-up meanwhile: one wait, then it says so
  starting.lock_wait = std::chrono::milliseconds(50);
  EXPECT_FALSE(starting.check_catalogue(error));
  EXPECT_EQ(L"The catalogue is being changed by another Kestrune Hub program. Try again.", error);
  EXPECT_TRUE(starting.catalogue_checked);
  // A cancel requested before the call ends the wait at once, with "Canceled." and the file
  // unchanged.
  platform::CancelToken cancel;
  cancel.request();
  hub.lock_wait_cancel = &cancel;
  EXPECT_FALSE(hub.register_project(cat, error));
  EXPECT_EQ(L"Canceled.", error);
  EXPECT_EQ(before, read_file(settings_path()));
}

}  // namespace
}  // namespace kst
