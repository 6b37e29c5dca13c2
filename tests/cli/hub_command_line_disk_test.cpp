// kestrune-hub's disk commands as a script meets them: the real program with
// a catalogue and a temporary folder of its own; editors installed from an
// archive on the disk, partial downloads as a stopped download leaves them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/settings_store.h"
#include "cli/hub_command_line.h"
#include "install/archive_download.h"
#include "install/install_staging.h"
#include "platform/paths.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "support/editor_record.h"
#include "support/fixtures.h"
#include "support/hub_program.h"
#include "support/placed_program.h"
#include "support/saved_settings.h"
#include "support/scoped_environment.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace kst::testing {
namespace {

// Program output arrives as raw bytes while the expectations here are wide strings, so each
// expectation is converted to UTF-8 before it is searched for.
std::string utf8(std::wstring_view text) { return platform::wide_to_utf8(text); }

// True when the UTF-8 form of part occurs anywhere in text. The check does not care where the part
// stands or what surrounds it, and an empty part always matches.
bool contains(const std::string& text, std::wstring_view part) {
  return text.find(utf8(part)) != std::string::npos;
}

// Every test gets a fresh temporary tree: APPDATA, the temporary folder and the releases address
// all point into it or at nothing. Members are built in declaration order, so temp_ exists before
// the members that derive their paths from it.
class HubDiskCommandsTest : public ::testing::Test {
 protected:
  // SetUp first makes the temporary folder the program writes to and checks that 7-Zip was placed
  // beside the built program. It then writes the archive that every install() call takes: a 300 KB
  // editor and a 22-byte README, written with write_stored_zip.
  void SetUp() override {
    ASSERT_TRUE(make_directories(temp_ / L"tmp"));
    ASSERT_TRUE(seven_zip_.ok());
    ASSERT_TRUE(
        write_stored_zip(archive_, {{"kestrune.editor.exe", std::string(std::size_t{300} * 1024, 'E')},
                                    {"README.txt", "Kestrune editor (test)"}}));
  }

  // Installs the archive as version under Editors; the editor's path.
  std::wstring install(const std::wstring& version) {
    // --no-verify is needed because no digest is given for this archive, and --quiet keeps
    // progress out of the output.
    const ProgramRun run = run_program({L"install", L"--file", archive_, L"--version", version, L"--into",
                                        temp_ / L"Editors", L"--quiet", L"--no-verify"});
    // EXPECT and not ASSERT here: gtest's ASSERT macros return from the function, which only
    // compiles inside a void function.
    EXPECT_EQ(0, run.exit_code) << run.output;
    // The path follows the program's layout, kestrune-VERSION under the parent. It is returned
    // even when the install failed, so the later checks on it fail too.
    return temp_ / (L"Editors/kestrune-" + version + L"/kestrune.editor.exe");
  }

  // Writes a project.godot that names the project and the engine version it expects, then
  // registers the folder. Prune matches editors against that version: "4.3" keeps the newest 4.3
  // install.
  void add_project(const std::wstring& name, const char* version) {
    const std::wstring folder = temp_ / (L"Games/" + name);
    ASSERT_TRUE(write_file(
        folder + L"/project.godot",
        "config/name=\"" + utf8(name) + "\"\nconfig/features=PackedStringArray(\"" + version + "\")\n"));
    ASSERT_EQ(0, run_program({L"projects", L"add", folder}).exit_code);
  }

  TempDir temp_;
  // Points APPDATA into the tree, so the catalogue and the folder-size cache land under
  // AppData/Kestrune/Hub and no run touches a real one.
  ScopedEnvironmentVariable app_data_{L"APPDATA", temp_ / L"AppData"};
  ScopedTempFolder temp_folder_{temp_ / L"tmp"};
  // The same address the other command-line tests use where nothing should listen, so no test in
  // this file depends on a releases feed.
  ScopedEnvironmentVariable no_feed_{L"KESTRUNE_RELEASES_API", L"http://127.0.0.1:9"};
  std::wstring archive_ = temp_ / L"Mirror/editor.zip";
  // Places the 7-Zip program beside the built program under the platform's program file name,
  // where the program looks for it when it extracts. SetUp checks that this worked.
  PlacedProgram seven_zip_{seven_zip_program(),
                           platform::parent_path(built_program_path(kCommandLineProgramName)),
                           platform::program_file_name(L"7z"), seven_zip_placed_as_link()};
};

// The size of an install: the archive's two files and the version marker.
constexpr std::uint64_t kInstallSize = 300 * 1024 + 22 + 10;

// The archive holds 300*1024 + 22 bytes, and the install adds a 10-byte version marker,
// "4.3-stable", which together give kInstallSize. An editor added by hand was never measured and
// shows null.
TEST_F(HubDiskCommandsTest, EditorsShowTheSizeOfWhatTheHubInstalledAndNullForTheirOwn) {
  const std::wstring installed = install(L"4.3-stable");
  const std::wstring own = stage_editor_copy(temp_ / L"Mine/Kestrune 4.1");
  ASSERT_EQ(0, run_program({L"editors", L"add", own}).exit_code);

  // The first pass measures the install and writes folder_sizes.json. The second pass must read
  // the same numbers back from that file.
  for (int round = 0; round < 2; ++round) {  // measured, then from the cache
    ProgramRun run = run_program({L"editors", L"--json"});
    EXPECT_EQ(0, run.exit_code);
    EXPECT_TRUE(contains(run.output, json_string(installed) +
                                         L", \"engine_version\": \"4.3-stable\", "
                                         L"\"available\": true, \"size_bytes\": " +
                                         std::to_wstring(kInstallSize) + L"}"))
        << run.output;
    EXPECT_TRUE(contains(run.output, json_string(own) +
                                         L", \"engine_version\": \"4.1\", \"available\": true, "
                                         L"\"size_bytes\": null}"))
        << run.output;
    // The cache file has to exist after the first pass, or the second pass could not come from it.
    EXPECT_TRUE(platform::path_exists(temp_ / L"AppData/Kestrune/Hub/folder_sizes.json"));
  }
  const ProgramRun table = run_program({L"editors"});
  EXPECT_TRUE(contains(table.output, L"SIZE")) << table.output;
  // The table rounds sizes to KB: 307,232 bytes show as 300 KB. A null size prints a dash padded
  // to the same width, so the paths still line up.
  EXPECT_TRUE(contains(table.output, L"  300 KB  " + installed)) << table.output;
  EXPECT_TRUE(contains(table.output, L"  -       " + own)) << table.output;

  // A damaged cache is measured anew.
  ASSERT_TRUE(write_file(temp_ / L"AppData/Kestrune/Hub/folder_sizes.json", "{\"folders\": [{"));
  // A truncated JSON file must not make the command fail or report a stale size. The folder is
  // measured again and kInstallSize comes back.
  EXPECT_TRUE(contains(run_program({L"editors", L"--json"}).output,
                       L"\"size_bytes\": " + std::to_wstring(kInstallSize) + L"}"));
}

// There are three Hub installs and one editor added by hand. The project Cat expects 4.3, so only
// 4.3.2-stable, the newest 4.3, is needed. A dry run that finds work exits 3.
TEST_F(HubDiskCommandsTest, PruneRemovesWhatNoProjectNeedsAndADryRunSaysSoWithThree) {
  const std::wstring old = install(L"4.2-stable");
  const std::wstring older = install(L"4.3.1-stable");
  const std::wstring newest = install(L"4.3.2-stable");
  const std::wstring own = stage_editor_copy(temp_ / L"Mine/Kestrune 4.0");
  ASSERT_EQ(0, run_program({L"editors", L"add", own}).exit_code);
  add_project(L"Cat", "4.3");

  ProgramRun run = run_program({L"prune", L"--dry-run"});
  EXPECT_EQ(3, run.exit_code) << run.output;
  // 4.2-stable and 4.3.1-stable go, about 300 KB each, so 600 KB in all. The hand-added editor is
  // never listed, because the Hub did not install it.
  EXPECT_TRUE(contains(run.output, L"Removes 2 editors, freeing 600 KB:\n")) << run.output;
  EXPECT_TRUE(contains(run.output, L"  4.2-stable  " + platform::parent_path(old))) << run.output;
  EXPECT_TRUE(contains(run.output, L"Keeps:\n  4.3.2-stable  " + platform::parent_path(newest)))
      << run.output;
  EXPECT_TRUE(contains(run.output, L"newest 4.3 for Cat")) << run.output;
  EXPECT_FALSE(contains(run.output, own)) << run.output;

  // With --keep 2 the two newest 4.3 installs both stay, so 4.3.1-stable shows as kept. Its marker
  // "4.3.1-stable" is 12 bytes, two more than the 10 that kInstallSize counts.
  run = run_program({L"prune", L"--dry-run", L"--keep", L"2", L"--json"});
  EXPECT_EQ(3, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"{\"editor_exe_path\": " + json_string(older) +
                                       L", \"version\": \"4.3.1-stable\", \"install_folder\": " +
                                       json_string(platform::parent_path(older)) + L", \"size_bytes\": " +
                                       std::to_wstring(kInstallSize + 2) +
                                       L", \"action\": \"keep\", \"reason\": \"newest 4.3 for Cat\"}"))
      << run.output;
  EXPECT_TRUE(contains(run.output, L"\"version\": \"4.2-stable\"")) << run.output;
  // A removed editor's reason is an empty string, not null and not a missing field.
  EXPECT_TRUE(contains(run.output, L"\"action\": \"remove\", \"reason\": \"\"}")) << run.output;

  // Without a terminal nothing goes unless --yes says so.
  run = run_program({L"prune"});
  // Exit 1 and nothing deleted: the output goes to a pipe, so there is no terminal to confirm in.
  EXPECT_EQ(1, run.exit_code);
  EXPECT_TRUE(contains(run.output, L"Nothing was removed.")) << run.output;
  EXPECT_TRUE(platform::path_exists(old));

  // Without --keep, --yes removes the same two editors the first dry run listed: both the
  // 4.2-stable and the 4.3.1-stable folders are deleted.
  run = run_program({L"prune", L"--yes"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Uninstalled 4.2-stable: " + platform::parent_path(old) + L" deleted.\n"))
      << run.output;
  EXPECT_FALSE(platform::path_exists(platform::parent_path(old)));
  EXPECT_FALSE(platform::path_exists(platform::parent_path(older)));
  EXPECT_TRUE(platform::path_exists(newest));
  EXPECT_TRUE(platform::path_exists(own));
  // The removed editors are gone from the catalogue too, while the hand-added one stays
  // registered.
  const ProgramRun editors = run_program({L"editors"});
  EXPECT_FALSE(contains(editors.output, L"4.2-stable")) << editors.output;
  EXPECT_TRUE(contains(editors.output, own)) << editors.output;

  // Once only needed editors remain, the dry run has no work and exits 0 instead of 3.
  run = run_program({L"prune", L"--dry-run"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"No editor the Hub installed can be removed.")) << run.output;

  // --keep must be a positive whole number: zero, a non-number and a negative value are each usage
  // errors with exit 2.
  for (const wchar_t* keep : {L"0", L"x", L"-1"}) {
    EXPECT_EQ(2, run_program({L"prune", L"--keep", keep}).exit_code) << utf8(keep);
  }
}

// A project last opened with an editor keeps it, however settings.json
// writes its path; the same editor unpinned goes.
TEST_F(HubDiskCommandsTest, AnEditorAProjectWasLastOpenedWithStays) {
  // Dog expects 4.2, so the 4.1-stable install is not needed at first and the first dry run has
  // work to do (exit 3).
  const std::wstring pinned = install(L"4.1-stable");
  add_project(L"Dog", "4.2");
  ProgramRun run = run_program({L"prune", L"--dry-run"});
  EXPECT_EQ(3, run.exit_code) << run.output;
  LoadedSettings settings = saved_settings();
  ASSERT_EQ(1u, settings.projects.size());
  // The pinned path has a doubled slash and a "./" segment, so it only matches the install if the
  // program compares normalised paths.
  settings.projects[0].pinned_editor_exe_path = temp_ / L"Editors//kestrune-4.1-stable/./kestrune.editor.exe";
  // A last-opened time is set beside the pin, as opening a project records both.
  settings.projects[0].last_opened = L"2026-12-13T22:05:00Z";
  // The settings are written back through format_settings_text: the record just loaded, with only
  // this one project changed.
  ASSERT_TRUE(write_file(temp_ / L"AppData/Kestrune/Hub/settings.json", format_settings_text(settings)));
  run = run_program({L"prune", L"--dry-run"});
  // With the pin, the only install is kept, so the dry run has nothing to remove and exits 0.
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Keeps:\n  4.1-stable  " + platform::parent_path(pinned))) << run.output;
  EXPECT_TRUE(contains(run.output, L"pinned by Dog")) << run.output;
}

// The project is registered inside the install's own folder and names no engine version. It keeps
// that folder from being deleted.
TEST_F(HubDiskCommandsTest, AnEditorWithAProjectInsideIsSkippedAndNamed) {
  const std::wstring holding = install(L"4.0-stable");
  const std::wstring inside = platform::parent_path(holding) + L"/My Game";
  ASSERT_TRUE(write_file(inside + L"/project.godot", "config/name=\"My Game\"\n"));
  ASSERT_EQ(0, run_program({L"projects", L"add", inside}).exit_code);

  ProgramRun run = run_program({L"prune", L"--dry-run"});
  // Exit 0: a skipped editor is not work for the dry run, so nothing is pending.
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Skips (cannot be uninstalled):\n  4.0-stable")) << run.output;
  EXPECT_TRUE(contains(run.output, L"the project My Game")) << run.output;
  // Even with --yes, the install that holds the project survives.
  run = run_program({L"prune", L"--yes"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(platform::path_exists(holding));
}

// Partial downloads lie in the program's downloads folder inside this test's temporary folder.
// Each one has a resume-state file beside it.
TEST_F(HubDiskCommandsTest, CacheListsThePartsAndCleanLeavesTheOneARunningInstallHolds) {
  ProgramRun run = run_program({L"cache"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ("No partial downloads are kept.\n", run.output);

  // The program's downloads folder is this test's: the same temporary folder.
  const std::wstring downloads = hub_downloads_folder();
  // If the folder were empty, the names below would be joined onto nothing, so the test stops
  // here.
  ASSERT_FALSE(downloads.empty());
  const std::wstring held = platform::join_path(downloads, L"kst00000000000000A1.zip");
  const std::wstring free = platform::join_path(downloads, L"kst00000000000000B2.zip");
  ASSERT_TRUE(write_file(held, std::string(5000, 'a')));
  // The resume state holds a quoted tag line and then the version. The cache listing shows that
  // version, since the archive's own name carries none.
  ASSERT_TRUE(write_file(resume_state_path(held), "\"etag\"\n4.3-stable"));
  ASSERT_TRUE(write_file(free, std::string(2000, 'b')));
  ASSERT_TRUE(write_file(resume_state_path(free), "\"etag\"\n4.2-stable"));
  // An install that runs now (this test's process) continues the first.
  InstallStaging running;
  std::wstring error;
  ASSERT_TRUE(running.create(temp_ / L"Editors/kestrune-4.3-stable", error));
  ASSERT_TRUE(running.claim_archive(held));

  run = run_program({L"cache"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_TRUE(contains(run.output, L"VERSION")) << run.output;
  // Sizes are rounded to KB: 5000 bytes plus the 17-byte state file show as 5 KB.
  EXPECT_TRUE(contains(run.output, L"4.3-stable  5 KB  just now  in use  " + held)) << run.output;
  EXPECT_TRUE(contains(run.output, L"4.2-stable  2 KB  just now  kept    " + free)) << run.output;
  EXPECT_TRUE(contains(run.output, L"\"kestrune-hub cache clean\" frees 2 KB.")) << run.output;

  run = run_program({L"cache", L"--json"});
  EXPECT_TRUE(
      contains(run.output, L"{\"archive_path\": " + json_string(free) +
                               L", \"version\": \"4.2-stable\", \"size_bytes\": 2017, \"age_seconds\": "))
      << run.output;
  EXPECT_TRUE(contains(run.output, L"\"in_use\": true}")) << run.output;

  run = run_program({L"cache", L"clean"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  // Clean removes only the unclaimed part and its state file, and says why the claimed one stays.
  EXPECT_TRUE(contains(run.output, L"Removed 1 partial download, freeing 2 KB.\n")) << run.output;
  EXPECT_TRUE(contains(run.output, L"Kept " + held + L": an install that runs now continues it."))
      << run.output;
  EXPECT_FALSE(platform::path_exists(free));
  EXPECT_FALSE(platform::path_exists(resume_state_path(free)));
  EXPECT_TRUE(platform::path_exists(held));

  // Releases this process's claim, so the next clean finds the part free and removes it.
  running.keep_archive();
  running.abandon();
  EXPECT_EQ(0, run_program({L"cache", L"clean"}).exit_code);
  EXPECT_FALSE(platform::path_exists(held));
  // With nothing left, cache clean with --json exits 2, the usage code.
  EXPECT_EQ(2, run_program({L"cache", L"clean", L"--json"}).exit_code);
}

}  // namespace
}  // namespace kst::testing
