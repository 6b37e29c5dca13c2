// kestrune-hub and the catalogue's file as careless hands leave it: written
// by another tool, damaged, unreadable, locked by another program.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/path_equality.h"
#include "catalogue/settings_store.h"
#include "cli/hub_command_line.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/hub_program.h"
#include "support/saved_settings.h"
#include "support/scoped_environment.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"
#include "support/test_process.h"

namespace kst::testing {
namespace {

// Runs kestrune-hub's projects and editors commands against settings.json under a temporary
// APPDATA, in the states another tool or a failure can leave it: foreign fields, damaged text, a
// folder in its place, or a lock someone else holds. The fixture creates a tmp folder for the
// program's temporary files and points the releases API at a loopback address. Tests write the
// file, run the program, then check exit codes, output, the file's bytes and the Hub folder's
// listing, and read back what was saved through saved_settings.
std::string utf8(std::wstring_view text) { return platform::wide_to_utf8(text); }

class CatalogueFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(make_directories(temp_ / L"tmp")); }

  std::wstring hub_folder() const { return temp_ / L"AppData/Kestrune/Hub"; }
  std::wstring settings_path() const { return hub_folder() + L"/settings.json"; }

  // Writes FOLDER/project.godot with a config/name line equal to the folder name, creating the
  // folder, and returns the folder rather than the file.
  std::wstring make_project(const std::wstring& name) {
    std::wstring folder = temp_ / name;
    EXPECT_TRUE(write_file(folder + L"/project.godot", "config/name=\"" + utf8(name) + "\"\n"));
    return folder;
  }

  // On an error, such as the folder not existing, the error code is set and the list comes back
  // empty.
  std::vector<std::wstring> hub_files() const {
    std::vector<std::wstring> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(platform::to_path(hub_folder()), error)) {
      names.push_back(platform::path_text(entry.path().filename()));
    }
    return names;
  }

  TempDir temp_;
  ScopedEnvironmentVariable app_data_{L"APPDATA", temp_ / L"AppData"};
  ScopedTempFolder temp_folder_{temp_ / L"tmp"};
  ScopedEnvironmentVariable no_feed_{L"KESTRUNE_RELEASES_API", L"http://127.0.0.1:9"};
};

// Listings show every form of the file and leave it, and its folder, alone.
TEST_F(CatalogueFileTest, ListingsReadAnyFormAndNeverWrite) {
  const std::wstring cat = make_project(L"Cat");
  const std::string cat_json = utf8(json_string(cat));
  struct Case {
    const char* what;
    std::string text;
    bool listed;
    const char* told;
  };
  // Valid with an unknown favorite field, not JSON, and an entry without expected_engine_version.
  // Only the first lists Cat. An empty told puts no demand on the output, because find("") returns
  // 0.
  const Case cases[] = {
      {"indented with a field of another tool",
       "{\n  \"projects\": [\n    {\n      \"name\": \"Cat\",\n      \"favorite\": true,\n"
       "      \"project_root_path\": " +
           cat_json + ",\n      \"expected_engine_version\": \"4.3\"\n    }\n  ]\n}\n",
       true, ""},
      {"not JSON", "garbage", false, "could not be read"},
      {"an entry cut short", "{\"projects\": [{\"name\": \"Cat\", \"project_root_path\": " + cat_json + "}]}",
       false, "1 entry could not be read"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(write_file(settings_path(), c.text));
    const std::vector<std::wstring> files_before = hub_files();
    for (const wchar_t* command : {L"projects", L"editors"}) {
      const ProgramRun run = run_program({command, L"--json"});
      EXPECT_EQ(0, run.exit_code) << c.what << run.output;
      // The file's bytes must be unchanged after each listing, so reading never rewrites even a
      // valid file into the program's own format.
      EXPECT_EQ(c.text, read_file(settings_path())) << c.what;
      EXPECT_NE(std::string::npos, run.output.find(c.told)) << c.what << run.output;
    }
    const ProgramRun projects = run_program({L"projects"});
    EXPECT_EQ(c.listed, projects.output.find("Cat") != std::string::npos) << c.what << projects.output;
    // No backup, lock or temporary file may appear in the folder either.
    EXPECT_EQ(files_before, hub_files()) << c.what;
  }
}

TEST_F(CatalogueFileTest, AChangeOverADamagedFileKeepsACopyOfItFirst) {
  const std::wstring cat = make_project(L"Cat");
  // A valid first entry, then a second entry cut off mid-object, so the whole file counts as
  // damaged.
  const std::string damaged =
      "{\"projects\": [{\"name\":\"Cat\",\"project_root_path\":" + utf8(json_string(cat)) +
      ",\"expected_engine_version\":\"\"}, {\"name\": 5";
  ASSERT_TRUE(write_file(settings_path(), damaged));
  const ProgramRun run = run_program({L"projects", L"add", make_project(L"Dog")});
  ASSERT_EQ(0, run.exit_code) << run.output;
  std::wstring copy;
  for (const std::wstring& name : hub_files()) {
    // rfind at position 0 tests whether the name starts with the prefix; the suffix after the dash
    // is not checked.
    if (name.rfind(L"settings.json.unreadable-", 0) == 0) {
      copy = hub_folder() + L"/" + name;
    }
  }
  ASSERT_FALSE(copy.empty()) << run.output;
  EXPECT_EQ(damaged, read_file(copy));
  EXPECT_NE(std::string::npos, run.output.find(utf8(platform::file_name(copy)))) << run.output;
  const LoadedSettings saved = kst::testing::saved_settings();
  // After the add the file reads cleanly again and holds Cat from the damaged file plus Dog.
  EXPECT_EQ(SettingsFileState::read, saved.state);
  EXPECT_EQ(2u, saved.projects.size());
}

TEST_F(CatalogueFileTest, NoCommandWritesOverAFileItCannotRead) {
  // A folder where settings.json should be makes the file unreadable; add must fail with 1 and
  // leave the folder in place.
  ASSERT_TRUE(make_directories(settings_path()));
  const ProgramRun run = run_program({L"projects", L"add", make_project(L"Cat")});
  EXPECT_EQ(1, run.exit_code) << run.output;
  EXPECT_NE(std::string::npos, run.output.find(utf8(L"Cannot read " + SettingsStore().settings_file_path())))
      << run.output;
  EXPECT_TRUE(std::filesystem::is_directory(platform::to_path(settings_path())));
}

TEST_F(CatalogueFileTest, ARemovedProjectThatTheEditorListsStaysRemoved) {
  const std::wstring cat = make_project(L"Cat");
  std::string list = "[";  // built in steps: GCC 12 warns wrongly of "[" + text
  list += utf8(cat);
  list += "]\nfavorite=false\n";
  // The editor's own list names Cat; after remove, neither a listing nor a later add may bring it
  // back from that list.
  ASSERT_TRUE(write_file(temp_ / L"AppData/Kestrune/projects.cfg", list));
  ASSERT_EQ(0, run_program({L"projects", L"remove", L"Cat"}).exit_code);
  EXPECT_EQ(std::string::npos, run_program({L"projects"}).output.find("Cat"));
  EXPECT_EQ(std::string::npos, run_program({L"projects", L"add", make_project(L"Dog")}).output.find("Cat"));
  EXPECT_EQ(1u, kst::testing::saved_settings().projects.size());  // Dog alone
  // Adding Cat by name brings it back.
  ASSERT_EQ(0, run_program({L"projects", L"add", cat}).exit_code);
  EXPECT_NE(std::string::npos, run_program({L"projects"}).output.find("Cat"));
}

// "Foo", "Foo/" and "Foo/project.godot" are one project, registered once.
TEST_F(CatalogueFileTest, AnyPathToAProjectRegistersItOnce) {
  const std::wstring cat = make_project(L"Cat");
  const std::wstring dog = make_project(L"Dog");
  struct Case {
    std::wstring word;
    int exit_code;
  };
  // Cat's first add uses a trailing slash and Dog's uses the project.godot file; every later form
  // of the same folder must be refused with 1 as already registered.
  const Case cases[] = {
      {cat + L"/", 0}, {cat, 1}, {cat + L"/project.godot", 1}, {dog + L"/project.godot", 0}, {dog + L"//", 1},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_program({L"projects", L"add", c.word});
    EXPECT_EQ(c.exit_code, run.exit_code) << utf8(c.word) << run.output;
    if (c.exit_code != 0) {
      EXPECT_NE(std::string::npos, run.output.find("Project is already registered.")) << run.output;
    }
  }
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(2u, saved.projects.size());
  // The saved roots must be lexically equal to the bare folder paths, whatever form was used to
  // add them.
  EXPECT_TRUE(paths_lexically_equal(cat, saved.projects[0].project_root_path))
      << utf8(saved.projects[0].project_root_path);
  EXPECT_TRUE(paths_lexically_equal(dog, saved.projects[1].project_root_path))
      << utf8(saved.projects[1].project_root_path);
}

#ifndef _WIN32
// Ctrl+C reaches one process alone only natively; a folder name may hold a
// CR only there.
TEST_F(CatalogueFileTest, CtrlCWhileWaitingForTheLockEndsWithNothingChanged) {
  ASSERT_TRUE(make_directories(hub_folder()));
  platform::FileLock other;  // another program's change, that lasts
  std::wstring problem;
  // The lock is held for the whole test, so the program's add has to wait on settings.json.lock.
  ASSERT_EQ(platform::LockResult::locked,
            other.lock(settings_path() + L".lock", std::chrono::seconds(1), nullptr, problem));
  TestProcess program(program_line({L"projects", L"add", make_project(L"Cat")}));
  ASSERT_TRUE(program.started());
  // One second gives the program time to reach its wait on the lock before the interrupt.
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  ASSERT_TRUE(program.interrupt());
  // 130 is the exit code expected after Ctrl+C, and no settings file may have been written.
  EXPECT_EQ(130, program.wait());
  EXPECT_FALSE(platform::path_exists(settings_path()));
}

TEST_F(CatalogueFileTest, AFolderNameWithACarriageReturnIsKept) {
  // The folder name holds a carriage return.
  const std::wstring odd = temp_ / L"Odd\rName";
  ASSERT_TRUE(write_file(odd + L"/project.godot", "config/name=\"Odd\"\n"));
  const ProgramRun added = run_program({L"projects", L"add", odd});
  ASSERT_EQ(0, added.exit_code) << added.output;
  const ProgramRun listed = run_program({L"projects", L"--json"});
  // JSON output escapes it as \r, while the saved path keeps the raw character and the project
  // counts as available.
  EXPECT_NE(std::string::npos, listed.output.find("Odd\\rName")) << listed.output;
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(1u, saved.projects.size());
  EXPECT_EQ(odd, saved.projects[0].project_root_path);
  EXPECT_TRUE(saved.projects[0].available);
}
#endif

}  // namespace
}  // namespace kst::testing
