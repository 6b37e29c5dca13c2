// kestrune-hub as a script meets it: the real program, run with a catalogue
// of its own (APPDATA in a temporary folder), a temporary folder of its own
// and the fixture server as its releases API.
#include "cli/hub_command_line.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/settings_store.h"
#include "cli/command_outcome.h"
#include "hub/utc_timestamp.h"
#include "install/archive_checksum.h"
#include "install/archive_download.h"
#include "install/install_staging.h"
#include "platform/child_process.h"
#include "platform/command_line.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "support/documented_json.h"
#include "support/editor_record.h"
#include "support/fixtures.h"
#include "support/hub_program.h"
#include "support/placed_program.h"
#include "support/saved_settings.h"
#include "support/scoped_environment.h"
#include "support/scoped_temp_folder.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/test_process.h"
#include "support/test_server.h"
#include "support/zip_writer.h"

namespace kst::testing {
namespace {

// Output arrives from the child as bytes, while the expectations are wide strings, so they are
// compared after conversion to UTF-8.
std::string utf8(std::wstring_view text) { return platform::wide_to_utf8(text); }

// A plain substring search, so the checks do not depend on the lines around the expected text.
bool contains(const std::string& text, std::wstring_view part) {
  return text.find(utf8(part)) != std::string::npos;
}

// Writes the smallest project.godot the program reads: a quoted name and a features list whose
// first entry is the expected engine version. An empty version leaves that entry empty, and the
// name goes in unescaped.
void write_project(const std::wstring& folder, const std::string& name, const std::string& version) {
  std::string text = "config/name=\"";
  text.append(name).append("\"\nconfig/features=PackedStringArray(\"").append(version);
  text.append("\", \"Forward Plus\")\n");
  EXPECT_TRUE(write_file(platform::join_path(folder, L"project.godot"), text));
}

// Builds the same test archive on every call. It writes release.zip in the temporary tree and
// returns the bytes for callers to serve or copy, so repeated calls overwrite the file with
// identical content.
std::string archive_with_editor(const TempDir& temp) {
  const std::wstring zip = temp / L"release.zip";
  EXPECT_TRUE(write_stored_zip(zip, {{"kestrune.editor.exe", std::string(std::size_t{300} * 1024, 'E')},
                                     {"README.txt", "Kestrune editor (test)"}}));
  return read_file(zip);
}

// Builds a feed with one recommended, non-LTS official release and empty pre-release and archive
// lists. The values go in unescaped, so they must hold no quote or backslash for the JSON to stay
// valid. Tests that only list releases pass a digest that is never checked.
std::string manifest_with(const std::wstring& version, const std::wstring& url, const std::wstring& sha256) {
  std::string text = "{\"releases\":[{\"version\":\"";
  text.append(utf8(version)).append("\",\"url\":\"").append(utf8(url));
  text.append("\",\"sha256\":\"").append(utf8(sha256));
  text.append("\",\"recommended\":true,\"lts\":false}],\n\"pre_releases\":[],\n\"archive\":[]}\n");
  return text;
}

// Publishes a manifest and returns the folder it lies in (under /files/);
// the tag tells a test's feeds apart.
std::wstring publish_manifest(const std::string& manifest, const std::wstring& tag) {
  // The unique name keeps manifests from different tests apart on the one shared server.
  std::wstring folder = unique_test_file_name(L"-" + tag);
  // The manifest is published under FOLDER/api/hub/releases. A releases variable set to
  // ORIGIN/files/FOLDER makes the program read it from there.
  EXPECT_TRUE(TestServer::shared().publish(folder + L"/api/hub/releases", manifest));
  return folder;
}

// The program writes its log beside the built executable. Tests read it there to check steps that
// print nothing, such as the start of an archive copy.
std::string program_log() {
  return read_file(platform::join_path(platform::parent_path(built_program_path(kCommandLineProgramName)),
                                       L"Kestrune Hub.log"));
}

// APPDATA and the temporary folder point into a fresh tree for every test. The releases variable
// is set only when a test calls serve_release.
class HubCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The temporary folder must exist before the program writes to it, and the built program must
    // exist for any run to mean something.
    ASSERT_TRUE(make_directories(temp_ / L"tmp"));
    ASSERT_TRUE(platform::path_exists(built_program_path(kCommandLineProgramName)));
    ASSERT_TRUE(seven_zip_.ok());
  }

  // Serves a feed of one official release of this archive; its origin.
  void serve_release(const std::wstring& version, const std::string& archive, const wchar_t* route) {
    // The archive is published under a unique name and fetched through route. The tests pass
    // "ranged", "files" or "paced/BYTES", which pick how the test server hands it out.
    const std::wstring name = unique_test_file_name(L".zip");
    ASSERT_TRUE(TestServer::shared().publish(name, archive));
    const std::wstring url = TestServer::shared().http_origin() + L"/" + route + L"/" + name;
    // The digest is computed from a copy on disk because compute_file_sha256 takes a path. Its
    // error text is not checked here.
    const std::wstring archive_path = temp_ / L"digest.zip";
    ASSERT_TRUE(write_file(archive_path, archive));
    std::wstring error;
    const std::wstring digest = compute_file_sha256(archive_path, error);
    const std::wstring folder = unique_test_file_name(L"-feed");
    ASSERT_TRUE(
        TestServer::shared().publish(folder + L"/api/hub/releases", manifest_with(version, url, digest)));
    // Replaces any feed set earlier in the same test. Every run_program after this call sees the
    // new address.
    feed_ = std::make_unique<ScopedEnvironmentVariable>(
        L"KESTRUNE_RELEASES_API", TestServer::shared().http_origin() + L"/files/" + folder);
  }

  TempDir temp_;
  ScopedEnvironmentVariable app_data_{L"APPDATA", temp_ / L"AppData"};
  ScopedTempFolder temp_folder_{temp_ / L"tmp"};
  // Null until serve_release runs, and only then does the releases variable point at the test
  // server.
  std::unique_ptr<ScopedEnvironmentVariable> feed_;
  // The program extracts with the 7-Zip beside it, as the window does.
  PlacedProgram seven_zip_{seven_zip_program(),
                           platform::parent_path(built_program_path(kCommandLineProgramName)),
                           platform::program_file_name(L"7z"), seven_zip_placed_as_link()};
};

// Each case holds arguments, the expected exit code and a piece of the output. Help and --version
// exit 0, and every other misuse exits 2.
TEST_F(HubCommandLineTest, WrongUsageSaysHowAndExitsWithTwo) {
  struct Case {
    std::vector<std::wstring> arguments;
    int exit_code;
    const wchar_t* said;
  };
  // Only --json may follow --version, and nothing may follow --help or -h. When --json is asked
  // for, even a usage error comes back as a JSON error object with code "usage".
  const std::vector<Case> cases = {
      {{}, 2, L"Usage: kestrune-hub COMMAND [OPTIONS]"},
      {{L"bogus"}, 2, L"kestrune-hub: unknown command bogus."},
      {{L"projects", L"--bogus"}, 2, L"kestrune-hub: unknown option --bogus."},
      {{L"projects", L"add"}, 2, L"projects add FOLDER"},
      {{L"install"}, 2, L"install takes one VERSION"},
      {{L"install", L"--file", L"x.zip"}, 2, L"install --file needs --version VERSION"},
      {{L"install", L"--file", L"x.zip", L"--version", L"4.2", L"--sha256", L"abc"},
       2,
       L"--sha256 must be 64 hexadecimal digits."},
      {{L"releases", L"--channel", L"nightly"}, 2, L"releases takes --channel"},
      {{L"open", L"--editor"}, 2, L"--editor needs a value."},
      {{L"--help"}, 0, L"install VERSION [--into PARENT]"},
      {{L"uninstall", L"--help"}, 0, L"uninstall VERSION|EXE [--yes]"},
      {{L"--version"}, 0, L"kestrune-hub 1.0.0"},
      // Nothing may follow them.
      {{L"--version", L"extra"},
       2,
       L"kestrune-hub: --version takes nothing after it but --json: extra.\nUsage:"},
      {{L"--help", L"extra"}, 2, L"kestrune-hub: --help takes nothing after it: extra.\nUsage:"},
      {{L"-h", L"--bogus"}, 2, L"kestrune-hub: -h takes nothing after it: --bogus."},
      // Asked for JSON, told in JSON.
      {{L"-h", L"--json"},
       2,
       L"{\"error\": {\"code\": \"usage\", \"message\": \"-h takes nothing after it: --json.\"}}\n"},
      // Digests: an empty or short one, or one beside --no-verify.
      {{L"install", L"--file", L"x.zip", L"--version", L"4.2", L"--sha256", L""},
       2,
       L"--sha256 must be 64 hexadecimal digits."},
      {{L"install", L"--file", L"x.zip", L"--version", L"4.2", L"--sha256", std::wstring(64, L'a'),
        L"--no-verify"},
       2,
       L"--sha256 and --no-verify exclude each other."},
      {{L"install", L"4.2", L"--no-verify"}, 2, L"install takes one VERSION"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_program(c.arguments);
    // The joined command line only labels a failure, so a failing case shows which one it was.
    const std::string line = utf8(platform::join_command_line(c.arguments));
    EXPECT_EQ(c.exit_code, run.exit_code) << line;
    EXPECT_TRUE(contains(run.output, c.said)) << line << "\n" << run.output;
  }
}

// Paths, names and JSON must carry non-ASCII text: a Cyrillic folder, a name ending in Ü, and two
// projects that share both their name and the last part of their folder.
TEST_F(HubCommandLineTest, ProjectsAndEditorsWithUnicodeNamesAndJson) {
  const std::wstring caves = temp_ / L"Проекты/Crystal Caves \u00dc";
  write_project(caves, "Crystal Caves \xc3\x9c", "4.2");
  const std::wstring twin = temp_ / L"Other/Crystal Caves";
  write_project(twin, "Same Name", "4.3");
  const std::wstring twin2 = temp_ / L"Other2/Crystal Caves";
  write_project(twin2, "Same Name", "4.3");
  const std::wstring editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3");

  ProgramRun run = run_program({L"projects", L"add", caves});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Project added: Crystal Caves \u00dc (" + caves + L")")) << run.output;
  // Adding the same folder twice fails with exit 1, and the exact message shows that nothing else
  // was printed.
  run = run_program({L"projects", L"add", caves});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("Project is already registered.\n", run.output);
  for (const std::wstring& folder : {twin, twin2}) {
    ASSERT_EQ(0, run_program({L"projects", L"add", folder}).exit_code);
  }
  ASSERT_EQ(0, run_program({L"editors", L"add", editor}).exit_code);

  // A project never opened shows null editor_exe_path and last_opened, not empty strings.
  run = run_program({L"projects", L"--json"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_TRUE(contains(run.output, L"{\"name\": \"Crystal Caves \u00dc\", \"project_root_path\": " +
                                       json_string(caves) +
                                       L", \"expected_engine_version\": \"4.2\", \"available\": true, "
                                       L"\"editor_exe_path\": null, \"last_opened\": null}"))
      << run.output;
  run = run_program({L"editors", L"--json"});
  // The whole array is matched, so this also proves it holds exactly one editor and ends with a
  // newline.
  EXPECT_TRUE(contains(
      run.output, L"[\n  {\"display_name\": \"Kestrune 4.3\", \"editor_exe_path\": " + json_string(editor) +
                      L", \"engine_version\": \"4.3\", \"available\": true, \"size_bytes\": null}\n]\n"))
      << run.output;
  run = run_program({L"projects"});
  EXPECT_TRUE(contains(run.output, L"NAME")) << run.output;
  // The table pads "4.2" to its column's width before the status, then prints the folder.
  EXPECT_TRUE(contains(run.output, L"Crystal Caves \u00dc  4.2      available  " + caves)) << run.output;

  // A name two projects share is refused with both listed; the folder works.
  run = run_program({L"projects", L"remove", L"Same Name"});
  // Removing by a shared name is refused with exit 1 and both matches listed. Removing by folder
  // then picks one without doubt.
  EXPECT_EQ(1, run.exit_code);
  EXPECT_TRUE(contains(run.output, L"More than one project matches \"Same Name\": Same Name (" + twin +
                                       L"); Same Name (" + twin2 + L")."))
      << run.output;
  EXPECT_EQ(0, run_program({L"projects", L"remove", twin}).exit_code);
  EXPECT_EQ(0, run_program({L"projects", L"remove", L"Crystal Caves \u00dc"}).exit_code);
  run = run_program({L"projects", L"remove", L"Nothing"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("No registered project matches \"Nothing\".\n", run.output);
  // An editor can be removed by its version, "4.3", which here names the only editor.
  EXPECT_EQ(0, run_program({L"editors", L"remove", L"4.3"}).exit_code);

  // The window's own file holds what the commands did.
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(1u, saved.projects.size());
  EXPECT_EQ(twin2, saved.projects[0].project_root_path);
  EXPECT_TRUE(saved.engines.empty());
}

// The full path through a feed: list the release, install it with progress, refuse a second
// install into the same folder, then uninstall it.
TEST_F(HubCommandLineTest, InstallFromTheFeedShowsProgressThenUninstall) {
  ASSERT_TRUE(TestServer::shared().running());
  // The "ranged" route serves the archive the test server's ranged way.
  serve_release(L"4.3-stable", archive_with_editor(temp_), L"ranged");
  const std::wstring parent = temp_ / L"Editors";
  const std::wstring install_dir = parent + L"/kestrune-4.3-stable";

  ProgramRun run = run_program({L"releases", L"--json"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"{\"channel\": \"official\", \"version\": \"4.3-stable\"")) << run.output;

  run = run_program({L"install", L"4.3-stable", L"--into", parent});
  ASSERT_EQ(0, run.exit_code) << run.output;
  // To a pipe: one line per stage and per ten percent, never a redrawn line.
  EXPECT_EQ(std::string::npos, run.output.find('\r'));
  EXPECT_TRUE(contains(run.output,
                       L"Installing 4.3-stable to " + platform::join_path(parent, L"kestrune-4.3-stable")))
      << run.output;
  EXPECT_TRUE(contains(run.output, L"\nDownloading release archive... ")) << run.output;
  EXPECT_TRUE(contains(run.output, L"\nExtracting archive...")) << run.output;
  EXPECT_TRUE(contains(run.output, L"\nInstalled 4.3-stable to ")) << run.output;
  // Counts every occurrence of "Downloading". More than twelve would mean progress was printed
  // more often than once per stage and per ten percent.
  std::size_t download_lines = 0;
  for (std::size_t at = run.output.find("Downloading"); at != std::string::npos;
       at = run.output.find("Downloading", at + 1)) {
    ++download_lines;
  }
  EXPECT_LE(download_lines, 12u) << run.output;
  ASSERT_TRUE(platform::path_exists(
      platform::join_path(platform::join_path(parent, L"kestrune-4.3-stable"), L"kestrune.editor.exe")));
  run = run_program({L"editors", L"--json"});
  EXPECT_TRUE(contains(run.output, L"\"engine_version\": \"4.3-stable\"")) << run.output;

  // A version the feed does not list fails with exit 1.
  EXPECT_EQ(1, run_program({L"install", L"9.9-stable"}).exit_code);
  run = run_program({L"install", L"4.3-stable", L"--into", parent, L"--quiet"});
  EXPECT_EQ(1, run.exit_code);  // the folder is taken now
  EXPECT_FALSE(run.output.empty());

  // Without a terminal, uninstall wants --yes.
  run = run_program({L"uninstall", L"4.3-stable"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_TRUE(contains(run.output, L"Nothing was deleted.")) << run.output;
  // The refusal leaves the install folder in place.
  EXPECT_TRUE(platform::path_exists(platform::join_path(parent, L"kestrune-4.3-stable")));
  run = run_program({L"uninstall", L"4.3-stable", L"--yes"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_FALSE(platform::path_exists(platform::join_path(parent, L"kestrune-4.3-stable")));
  // Uninstall also drops the editor from the catalogue.
  EXPECT_TRUE(kst::testing::saved_settings().engines.empty());
}

// A --sha256 that does not match stops the install before any folder is made. --no-verify then
// installs, and --quiet makes the output completely empty.
TEST_F(HubCommandLineTest, AnArchiveFromTheDiskWithItsDigestOrAWrongOne) {
  const std::wstring archive = temp_ / L"Mirror/kestrune-4.2-stable.zip";
  ASSERT_TRUE(write_file(archive, archive_with_editor(temp_)));
  const std::wstring parent = temp_ / L"Editors";
  ProgramRun run = run_program({L"install", L"--file", archive, L"--version", L"4.2-stable", L"--into",
                                parent, L"--sha256", std::wstring(64, L'0')});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_FALSE(platform::path_exists(platform::join_path(parent, L"kestrune-4.2-stable")));
  run = run_program({L"install", L"--file", archive, L"--version", L"4.2-stable", L"--into", parent,
                     L"--quiet", L"--no-verify"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_EQ("", run.output);  // --quiet
  // The install writes kestrune.version holding the version exactly as given, with no trailing
  // newline.
  EXPECT_EQ("4.2-stable", read_file(platform::join_path(platform::join_path(parent, L"kestrune-4.2-stable"),
                                                        L"kestrune.version")));
}

TEST_F(HubCommandLineTest, AnArchiveIsNeverTakenUnverifiedUnlessTheUserSaysSo) {
  const std::string bytes = archive_with_editor(temp_);
  const std::wstring archive = temp_ / L"Mirror/kestrune-4.2-stable.zip";
  ASSERT_TRUE(write_file(archive, bytes));
  std::wstring error;
  // The archive's real digest as UTF-8 text, used for checksum files and for --sha256.
  const std::string digest = utf8(compute_file_sha256(archive, error));
  const std::string zeros(64, '0');
  const std::wstring parent = temp_ / L"Editors";
  const std::wstring install_dir = platform::join_path(parent, L"kestrune-4.2-stable");
  const std::vector<std::wstring> install = {L"install",    L"--file", archive, L"--version",
                                             L"4.2-stable", L"--into", parent};
  // Returns the base install line with more options added at the end, leaving the base line
  // unchanged.
  const auto with = [&install](std::vector<std::wstring> more) {
    std::vector<std::wstring> line = install;
    line.insert(line.end(), more.begin(), more.end());
    return line;
  };

  // A checksum file beside the archive that holds no single digest is an
  // error that names it.
  for (const std::string& checksum :
       {digest.substr(1) + "  kestrune-4.2-stable.zip\n", std::string("checksum pending\n"),
        "sha256:" + digest, std::string(digest).append("\n").append(digest).append("\n"), std::string()}) {
    ASSERT_TRUE(write_file(archive + L".sha256", checksum));
    const ProgramRun run = run_program(install);
    EXPECT_EQ(1, run.exit_code) << checksum << "\n" << run.output;
    EXPECT_TRUE(
        contains(run.output, L"The checksum file " + archive +
                                 L".sha256 does not hold one SHA-256 digest (64 hexadecimal digits)."))
        << checksum << "\n"
        << run.output;
    EXPECT_FALSE(platform::path_exists(install_dir));
  }
  // The layouts checksum tools write are read and checked: a wrong digest in
  // each is a mismatch, never an install without a check.
  for (const std::string& checksum :
       {zeros + "  kestrune-4.2-stable.zip\n", "\xEF\xBB\xBF" + zeros + " *kestrune-4.2-stable.zip\r\n",
        "SHA256 (kestrune-4.2-stable.zip) = " + zeros + "\n"}) {
    ASSERT_TRUE(write_file(archive + L".sha256", checksum));
    const ProgramRun run = run_program(install);
    EXPECT_EQ(1, run.exit_code) << checksum << "\n" << run.output;
    EXPECT_TRUE(contains(run.output, L"SHA-256 mismatch for the archive kestrune-4.2-stable.zip."))
        << checksum << run.output;
  }

  // A digest typed empty, or typed beside --no-verify, is wrong usage.
  for (const std::vector<std::wstring>& line :
       {with({L"--sha256", L""}), with({L"--sha256", L"xyz"}),
        with({L"--no-verify", L"--sha256", platform::utf8_to_wide(digest)})}) {
    const ProgramRun run = run_program(line);
    EXPECT_EQ(2, run.exit_code) << run.output;
    EXPECT_TRUE(contains(run.output, L"[--sha256 HEX | --no-verify]")) << run.output;
  }
  EXPECT_FALSE(platform::path_exists(install_dir));

  // No digest at all: refused, saying how to go on; --no-verify installs it
  // and says it was not verified.
  ASSERT_TRUE(std::filesystem::remove(platform::to_path(archive + L".sha256")));
  ProgramRun run = run_program(install);
  EXPECT_EQ(1, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"No SHA-256 was given for " + archive +
                                       L", so it cannot be verified. Give --sha256 HEX, or --no-verify"))
      << run.output;
  EXPECT_FALSE(platform::path_exists(install_dir));
  // --no-verify installs it, and the success line says it was not verified.
  run = run_program(with({L"--no-verify"}));
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(
      run.output, L"Installed 4.2-stable to " + install_dir + L" (not verified: no SHA-256 was given)\n"))
      << run.output;
}

// The version typed for an archive names the install folder as the
// window's field does: blanks around it do not count.
TEST_F(HubCommandLineTest, TheVersionOfAnArchiveIsTakenWithoutTheBlanksAroundIt) {
  const std::wstring archive = temp_ / L"Mirror/editor.zip";
  ASSERT_TRUE(write_file(archive, archive_with_editor(temp_)));
  const std::wstring parent = temp_ / L"Editors";
  // The version has a leading blank and a trailing tab. Both are dropped, so the folder is
  // kestrune-4.2-stable.
  const ProgramRun run = run_program({L"install", L"--file", archive, L"--version", L" 4.2-stable\t",
                                      L"--no-verify", L"--into", parent, L"--quiet"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(
      platform::is_regular_file(platform::join_path(parent, L"kestrune-4.2-stable/kestrune.editor.exe")))
      << run.output;
  // The catalogue records the trimmed version as well.
  EXPECT_TRUE(contains(run_program({L"editors"}).output, L"4.2-stable")) << run.output;
}

TEST_F(HubCommandLineTest, AnEmptyTargetOnAReadOnlyVolumeIsRefusedBeforeTheArchiveIsTaken) {
  const std::wstring archive = temp_ / L"Mirror/kestrune-4.2-stable.zip";
  ASSERT_TRUE(write_file(archive, archive_with_editor(temp_)));
  std::wstring error;
  const std::wstring digest = compute_file_sha256(archive, error);
  const std::wstring parent = temp_ / L"Editors";
  const std::wstring install_dir = platform::join_path(parent, L"kestrune-4.2-stable");
  // Read-only even for root, as a write-protected volume is.
  SmallDisk disk(install_dir, std::size_t{1} << 20, true);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a file system here";
  }
  // A correct digest is given, so verification is not what fails.
  const ProgramRun run = run_program(
      {L"install", L"--file", archive, L"--version", L"4.2-stable", L"--sha256", digest, L"--into", parent});
  EXPECT_EQ(1, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"The installation folder " + install_dir + L" cannot be written to.\n"))
      << run.output;
  // Refused before the archive was copied.
  EXPECT_FALSE(contains(program_log(), L"Archive copy started. Source=" + archive)) << program_log();
}

// An open fails while no engine is registered. Once 4.3 is added, the 4.2 project mismatches it,
// and with output to a pipe the open needs --yes.
TEST_F(HubCommandLineTest, OpenWarnsOnAMismatchAndNeedsYesWithoutATerminal) {
  const std::wstring project = temp_ / L"Projects/Old Caves";
  write_project(project, "Old Caves", "4.2");
  const std::wstring editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3");
  ASSERT_EQ(0, run_program({L"projects", L"add", project}).exit_code);
  ProgramRun run = run_program({L"open", L"Old Caves"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_TRUE(contains(run.output, L"No engines are registered.")) << run.output;
  ASSERT_EQ(0, run_program({L"editors", L"add", editor}).exit_code);

  const std::wstring record_path = temp_ / L"opened.txt";
  // kEditorOutputVariable names the file the staged editor copy records its arguments to. While
  // that file does not exist, no editor has started.
  const ScopedEnvironmentVariable output(kEditorOutputVariable, record_path);
  run = run_program({L"open", L"Old Caves"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_TRUE(
      contains(run.output, L"Version mismatch detected.\n\nProject expects: 4.2\nSelected engine: 4.3"))
      << run.output;
  EXPECT_TRUE(contains(run.output, L"give --yes to open it anyway")) << run.output;
  EXPECT_FALSE(platform::path_exists(record_path));
  // Opening by folder, with the editor named by its display name, both work.
  run = run_program({L"open", project, L"--yes", L"--editor", L"Kestrune 4.3"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Opened Old Caves with Kestrune 4.3.")) << run.output;
  EditorRecord record;
  ASSERT_TRUE(wait_for_editor_record(record_path, record));
  // The editor receives its own path first, then -e and --path with the project folder.
  EXPECT_EQ((std::vector<std::wstring>{editor, L"-e", L"--path", project}), record.arguments);
}

// Without --editor a project opens with the editor that fits it best: a
// release of its major.minor before a pre-release, the highest patch
// first, wherever it stands in the list.
TEST_F(HubCommandLineTest, OpenTakesTheReleaseThatFitsBestWhateverItsPlaceInTheList) {
  // Four candidates: 4.2.2 has the wrong minor, 4.3-beta2 is a pre-release, and 4.3-stable has a
  // lower patch than 4.3.1-stable. They are added so that the winner is neither first nor last.
  const std::wstring project = temp_ / L"Projects/Caves";
  write_project(project, "Caves", "4.3");
  ASSERT_EQ(0, run_program({L"projects", L"add", project}).exit_code);
  std::vector<std::wstring> editors;
  for (const wchar_t* name :
       {L"Kestrune 4.2.2-stable", L"Kestrune 4.3-beta2", L"Kestrune 4.3.1-stable", L"Kestrune 4.3-stable"}) {
    editors.push_back(stage_editor_copy(temp_ / (std::wstring(L"Editors/") + name)));
    const ProgramRun added = run_program({L"editors", L"add", editors.back()});
    ASSERT_EQ(0, added.exit_code) << added.output;
  }
  const std::wstring record_path = temp_ / L"opened.txt";
  const ScopedEnvironmentVariable output(kEditorOutputVariable, record_path);
  const ProgramRun run = run_program({L"open", L"Caves"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Opened Caves with Kestrune 4.3.1-stable.")) << run.output;
  EditorRecord record;
  ASSERT_TRUE(wait_for_editor_record(record_path, record));
  // editors[2] is Kestrune 4.3.1-stable, the third one added.
  EXPECT_EQ((std::vector<std::wstring>{editors[2], L"-e", L"--path", project}), record.arguments);
}

// A project opens next time with the editor it was last opened with, even
// one that fits it less well, until that editor is gone; the listing shows
// which and when.
TEST_F(HubCommandLineTest, AProjectOpensWithTheEditorItWasLastOpenedWith) {
  const std::wstring project = temp_ / L"Projects/Caves";
  write_project(project, "Caves", "4.3");
  ASSERT_EQ(0, run_program({L"projects", L"add", project}).exit_code);
  const std::wstring older = stage_editor_copy(temp_ / L"Editors/Kestrune 4.2-stable");
  const std::wstring fitting = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3-stable");
  for (const std::wstring& editor : {older, fitting}) {
    ASSERT_EQ(0, run_program({L"editors", L"add", editor}).exit_code);
  }
  const std::wstring record_path = temp_ / L"opened.txt";
  const ScopedEnvironmentVariable output(kEditorOutputVariable, record_path);
  // before and after bracket the run. They are compared as strings, which orders fixed-width UTC
  // timestamps correctly.
  const std::wstring before = utc_timestamp(std::chrono::system_clock::now());
  ProgramRun run = run_program({L"open", L"Caves", L"--editor", L"Kestrune 4.2-stable", L"--yes"});
  ASSERT_EQ(0, run.exit_code) << run.output;
  const std::wstring after = utc_timestamp(std::chrono::system_clock::now());
  EditorRecord record;
  ASSERT_TRUE(wait_for_editor_record(record_path, record));

  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(1u, saved.projects.size());
  // Opening with --editor pins that editor to the project and records when it happened.
  EXPECT_EQ(older, saved.projects[0].pinned_editor_exe_path);
  EXPECT_LE(before, saved.projects[0].last_opened);
  EXPECT_GE(after, saved.projects[0].last_opened);
  run = run_program({L"projects", L"--json"});
  EXPECT_TRUE(contains(run.output, L"\"editor_exe_path\": " + json_string(older) + L", \"last_opened\": \"" +
                                       saved.projects[0].last_opened + L"\"}"))
      << run.output;

  // Without --editor: the pinned one, though 4.3 fits better; it asks first.
  std::filesystem::remove(record_path);
  // --yes is still needed because the pinned 4.2-stable does not match the project's 4.3.
  run = run_program({L"open", L"Caves", L"--yes"});
  ASSERT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Opened Caves with Kestrune 4.2-stable.")) << run.output;
  ASSERT_TRUE(wait_for_editor_record(record_path, record));
  EXPECT_EQ(older, record.arguments.at(0));

  // Once it is removed, the best fit again.
  ASSERT_EQ(0, run_program({L"editors", L"remove", older}).exit_code);
  // No --yes this time: 4.3-stable fits, so there is no mismatch to confirm.
  run = run_program({L"open", L"Caves"});
  ASSERT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Opened Caves with Kestrune 4.3-stable.")) << run.output;
  // Opening with the best fit pins that editor in place of the removed one.
  EXPECT_EQ(fitting, kst::testing::saved_settings().projects[0].pinned_editor_exe_path);
}

// Reads the README beside the test executable. If it has no JSON section, the EXPECT fails and an
// empty DocumentedJson is returned, so the callers' loops find nothing to check.
DocumentedJson documented_json() {
  const std::string readme = read_file(platform::join_path(platform::executable_folder(), L"README.md"));
  std::optional<DocumentedJson> documented = read_documented_json(readme);
  EXPECT_TRUE(documented.has_value()) << "the README has no section on JSON output";
  return documented.value_or(DocumentedJson{});
}

// The objects of a run's --json output: an array's elements, or the
// documents themselves.
std::vector<platform::JsonValue> json_objects(const ProgramRun& run) {
  // One output may hold several documents, such as a listing followed by an error object. If it
  // cannot be read as JSON, the EXPECT fails and no objects come back.
  std::vector<platform::JsonValue> objects;
  const std::optional<std::vector<platform::JsonValue>> documents = json_documents(run.output);
  EXPECT_TRUE(documents.has_value()) << run.output;
  for (const platform::JsonValue& document : documents.value_or(std::vector<platform::JsonValue>{})) {
    if (document.is_array()) {
      objects.insert(objects.end(), document.items.begin(), document.items.end());
    } else {
      objects.push_back(document);
    }
  }
  return objects;
}

// Every command the README documents is run here, and every object it prints
// must have exactly the fields of one of the documented shapes, of the
// documented types; every documented shape must be printed at least once.
TEST_F(HubCommandLineTest, EveryJsonOutputHasExactlyTheDocumentedFields) {
  // printed gathers every object under the README heading it should be documented under.
  ASSERT_TRUE(TestServer::shared().running());
  const DocumentedJson documented = documented_json();
  std::map<std::string, std::vector<platform::JsonValue>> printed;
  const auto run_json = [&](const std::string& heading, const std::vector<std::wstring>& arguments,
                            int exit_code) {
    const ProgramRun run = run_program(arguments);
    EXPECT_EQ(exit_code, run.exit_code) << run.output;
    for (platform::JsonValue& object : json_objects(run)) {
      // Failures and notices go to standard error, which the run shares.
      const bool told = object.find("error") != nullptr || object.find("notice") != nullptr;
      printed[told ? "Failures with `--json`" : heading].push_back(std::move(object));
    }
  };

  // Opened is opened once, so its record carries an editor and a last-opened time. Unopened has an
  // empty version and no record of opening.
  const std::wstring opened = temp_ / L"Projects/Opened";
  const std::wstring unopened = temp_ / L"Projects/Unopened";
  write_project(opened, "Opened", "4.3");
  write_project(unopened, "Unopened", "");
  const std::wstring editor = stage_editor_copy(temp_ / L"Editors/Kestrune 4.3-stable");
  ASSERT_EQ(0, run_program({L"projects", L"add", opened}).exit_code);
  ASSERT_EQ(0, run_program({L"projects", L"add", unopened}).exit_code);
  ASSERT_EQ(0, run_program({L"editors", L"add", editor}).exit_code);
  {
    const ScopedEnvironmentVariable output(kEditorOutputVariable, temp_ / L"opened.txt");
    ASSERT_EQ(0, run_program({L"open", L"Opened"}).exit_code);
  }
  serve_release(L"4.4-stable", archive_with_editor(temp_), L"ranged");
  const std::wstring parent = temp_ / L"Installed";

  run_json("`kestrune-hub projects --json`", {L"projects", L"--json"}, 0);
  run_json("`kestrune-hub editors --json`", {L"editors", L"--json"}, 0);
  run_json("`kestrune-hub releases --json`", {L"releases", L"--json"}, 0);
  // The three install runs: a fresh install, "already installed" without --into (exit 0), and
  // --into a parent that already holds it (exit 1). Between them they print each install output
  // form.
  run_json("`kestrune-hub install --json`", {L"install", L"4.4-stable", L"--into", parent, L"--json"}, 0);
  run_json("`kestrune-hub install --json`", {L"install", L"4.4-stable", L"--json"}, 0);  // already there
  run_json("`kestrune-hub install --json`", {L"install", L"4.4-stable", L"--into", parent, L"--json"}, 1);
  run_json("`kestrune-hub --version --json`", {L"--version", L"--json"}, 0);
  // The editor installed above goes: no project expects 4.4 (exit 3, a dry
  // run with work); a part kept for resuming is listed.
  run_json("`kestrune-hub prune --json`", {L"prune", L"--dry-run", L"--json"}, 3);
  // A part with its resume state, so that cache --json has an entry to print.
  const std::wstring part = platform::join_path(hub_downloads_folder(), L"kst00000000000000D4.zip");
  ASSERT_TRUE(write_file(part, "part"));
  ASSERT_TRUE(write_file(resume_state_path(part), "\"etag\"\n4.4-stable"));
  run_json("`kestrune-hub cache --json`", {L"cache", L"--json"}, 0);
  // The empty heading: this run's only object is an error, which goes under the failures heading.
  // Any other object would land under "" and be reported as undocumented.
  run_json("", {L"projects", L"remove", L"Nothing", L"--json"}, 1);
  // A damaged settings.json is kept aside with a notice (after the line
  // that says what was added, which is no JSON).
  ASSERT_TRUE(write_file(SettingsStore().settings_file_path(), "not json"));
  ProgramRun added = run_program({L"projects", L"add", unopened, L"--json"});
  EXPECT_EQ(0, added.exit_code);
  // The text before the notice is the plain "added" line. It is cut off so only the JSON is
  // parsed.
  const std::size_t told = added.output.find("{\"notice\"");
  ASSERT_NE(std::string::npos, told) << added.output;
  added.output.erase(0, told);
  for (platform::JsonValue& object : json_objects(added)) {
    printed["Failures with `--json`"].push_back(std::move(object));
  }

  // For each documented heading, every printed object must match one of its shapes, and every
  // shape must be matched at least once. The mismatch texts are only shown when no shape fits.
  for (const auto& [heading, shapes] : documented.shapes) {
    const auto found = printed.find(heading);
    ASSERT_NE(printed.end(), found) << "documented, but never run here: " << heading;
    std::vector<bool> shape_printed(shapes.size(), false);
    for (const platform::JsonValue& object : found->second) {
      std::string problems;
      bool matched = false;
      // The search stops at the first shape that matches. problems builds up only from the shapes
      // tried before it.
      for (std::size_t i = 0; i < shapes.size() && !matched; ++i) {
        const std::string mismatch = shape_mismatch(shapes[i], json_fields(object));
        matched = mismatch.empty();
        shape_printed[i] = shape_printed[i] || matched;
        problems += mismatch;
      }
      EXPECT_TRUE(matched) << heading << ": " << platform::write_json(object) << ": " << problems;
    }
    for (std::size_t i = 0; i < shapes.size(); ++i) {
      EXPECT_TRUE(shape_printed[i]) << heading << ": table " << i + 1 << " never printed";
    }
  }
  // The other way round: every heading something was printed under must be documented.
  for (const auto& [heading, objects] : printed) {
    EXPECT_EQ(1u, documented.shapes.count(heading)) << "printed, but not documented: " << heading;
  }
}

// The exit codes the README lists are the program's, and a failure with
// --json says its kind in the JSON object on standard error.
TEST_F(HubCommandLineTest, ExitCodesAreTheDocumentedOnesAndJsonFailuresSayTheirKind) {
  // The README's exit codes must equal the program's constants in this order, and those constants
  // must have these values.
  EXPECT_EQ((std::vector<int>{kExitSuccess, kExitFailed, kExitUsage, kExitPending, kExitCancelled}),
            documented_json().exit_codes);
  EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 130}),
            (std::vector<int>{kExitSuccess, kExitFailed, kExitUsage, kExitPending, kExitCancelled}));
  struct Case {
    std::vector<std::wstring> arguments;
    int exit_code;
    const char* code;  // error.code; nullptr: no error object
  };
  const std::vector<Case> cases = {
      {{L"projects", L"--json"}, 0, nullptr},
      {{L"projects", L"remove", L"Nothing", L"--json"}, 1, "failed"},
      {{L"bogus", L"--json"}, 2, "usage"},
      {{L"projects", L"--json", L"--bogus"}, 2, "usage"},
      {{L"--version", L"--json", L"extra"}, 2, "usage"},
      {{L"install", L"9.9-stable", L"--json"}, 1, "failed"},
  };
  // The install case must fail with exit 1, because the feed at this address cannot be reached.
  const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API", L"http://127.0.0.1:9");  // nothing listens
  for (const Case& c : cases) {
    const ProgramRun run = run_program(c.arguments);
    EXPECT_EQ(c.exit_code, run.exit_code) << run.output;
    const std::optional<std::vector<platform::JsonValue>> documents = json_documents(run.output);
    ASSERT_TRUE(documents.has_value()) << "not JSON: " << run.output;
    // When there is an error object, it is the last document in the output.
    const platform::JsonValue* error = documents->empty() ? nullptr : documents->back().find("error");
    if (c.code == nullptr) {
      EXPECT_EQ(nullptr, error) << run.output;
      continue;
    }
    ASSERT_NE(nullptr, error) << run.output;
    ASSERT_NE(nullptr, error->find("code"));
    EXPECT_EQ(c.code, error->find("code")->text) << run.output;
    ASSERT_NE(nullptr, error->find("message"));
    EXPECT_FALSE(error->find("message")->text.empty());
  }
}

// A releases address that is not http or https fails even a command that only lists projects.
TEST_F(HubCommandLineTest, AReleasesAddressThatIsNotHttpIsRefused) {
  const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API", L"ftp://mirror.example/kestrune");
  const ProgramRun run = run_program({L"projects"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_TRUE(contains(run.output,
                       L"KESTRUNE_RELEASES_API is not an http or https address: "
                       L"ftp://mirror.example/kestrune."))
      << run.output;
}

TEST_F(HubCommandLineTest, AReleasesAddressWithAUserSignsInAndNeverShowsThePassword) {
  ASSERT_TRUE(TestServer::shared().running());
  const std::wstring folder =
      publish_manifest(manifest_with(L"4.5-stable", L"https://downloads.example/u", L"s"), L"feed");
  // A password of this run's own, to be looked for in the log afterwards.
  const std::wstring password = L"pw-" + std::to_wstring(std::random_device()());
  const std::wstring origin = TestServer::shared().http_origin();  // http://127.0.0.1:PORT
  const std::wstring host = origin.substr(std::wstring(L"http://").size());
  // The /basic/USER/PASSWORD route answers only when the request's credentials match those in its
  // path. sent is the password put in the address's user part.
  const auto address = [&](const std::wstring& sent) {
    return L"http://kst-user:" + sent + L"@" + host + L"/basic/kst-user/" + password + L"/files/" + folder;
  };
  {
    const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API", address(password));
    const ProgramRun run = run_program({L"releases", L"--json"});
    EXPECT_EQ(0, run.exit_code) << run.output;
    EXPECT_TRUE(contains(run.output, L"\"version\": \"4.5-stable\"")) << run.output;
    // The password the feed was reached with never appears in the output.
    EXPECT_FALSE(contains(run.output, password)) << run.output;
  }
  {
    const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API", address(L"wrong"));
    const ProgramRun run = run_program({L"releases"});
    EXPECT_EQ(1, run.exit_code) << run.output;
    // With the wrong password the server refuses, and the program reports the HTTP status.
    EXPECT_TRUE(contains(run.output, L"Releases API returned HTTP 401.")) << run.output;
  }
  {
    const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API",
                                         L"ftp://kst-user:" + password + L"@mirror/x");
    const ProgramRun run = run_program({L"projects"});
    // Even in the error for a non-http address, the credentials are shown as ***.
    EXPECT_TRUE(
        contains(run.output, L"KESTRUNE_RELEASES_API is not an http or https address: ftp://***@mirror/x."))
        << run.output;
    EXPECT_FALSE(contains(run.output, password)) << run.output;
  }
  // The log shows the origin and the request with the credentials replaced by ***, and never
  // user:password.
  const std::string log = program_log();
  EXPECT_TRUE(contains(log, L"Releases API origin in use: http://***@" + host + L"/basic/kst-user/")) << log;
  EXPECT_TRUE(contains(log, L"Release manifest request started: http://***@" + host)) << log;
  EXPECT_FALSE(contains(log, L"kst-user:" + password)) << log;
}

TEST_F(HubCommandLineTest, ReleasesReadsAnyJsonAndShowsControlCharactersEscaped) {
  ASSERT_TRUE(TestServer::shared().running());
  // As JSON tools write it: indented, ": ", a bracket in a note, an IPv6
  // address, and an escape sequence in a version.
  const std::wstring tidy = publish_manifest(
      "{\n  \"releases\": [\n    {\n      \"version\": \"4.3\\u001b[31m-red\",\n"
      "      \"url\": \"http://[::1]:8080/k.zip\",\n      \"notes\": \"fixes [#12]\",\n"
      "      \"recommended\": true\n    }\n  ],\n  \"pre_releases\": [],\n  \"archive\": []\n}\n",
      L"tidy");
  // Not JSON (raw control characters in a string): read by its patterns.
  const std::wstring raw =
      publish_manifest("{\"releases\":[{\"version\":\"4.2\x1b[2J\x07\",\"url\":\"u\"}]}", L"raw");
  const std::wstring files = TestServer::shared().http_origin() + L"/files/";
  {
    const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API", files + tidy);
    ProgramRun run = run_program({L"releases"});
    EXPECT_EQ(0, run.exit_code) << run.output;
    // In the table an escape character is shown as the text \x1b, and no raw one reaches the
    // terminal.
    EXPECT_TRUE(contains(run.output, L"official  4.3\\x1b[31m-red  Recommended  http://[::1]:8080/k.zip\n"))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find('\x1b')) << run.output;
    run = run_program({L"releases", L"--json"});
    EXPECT_TRUE(
        contains(run.output, L"\"version\": \"4.3\\u001b[31m-red\", \"url\": \"http://[::1]:8080/k.zip\""))
        << run.output;
    EXPECT_EQ(std::string::npos, run.output.find('\x1b')) << run.output;
  }
  {
    const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API", files + raw);
    const ProgramRun run = run_program({L"releases"});
    EXPECT_EQ(0, run.exit_code) << run.output;
    // The feed that is not JSON is still read, and its ESC and BEL are shown escaped too.
    EXPECT_TRUE(contains(run.output, L"4.2\\x1b[2J\\x07")) << run.output;
    EXPECT_EQ(std::string::npos, run.output.find_first_of("\x1b\x07")) << run.output;
  }
}

// Listing the feed reads nothing of the catalogue: not even a settings.json
// that cannot be read is looked at, and nothing is made beside it.
TEST_F(HubCommandLineTest, ReleasesNeedsNoCatalogue) {
  const std::wstring hub_folder = temp_ / L"AppData/Kestrune/Hub";
  // settings.json is made a directory, so any attempt to read it as a file would fail. The listing
  // must still succeed.
  ASSERT_TRUE(make_directories(hub_folder + L"/settings.json"));
  const std::wstring folder =
      publish_manifest(manifest_with(L"4.3-stable", L"http://host/k.zip", L""), L"bare");
  const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API",
                                       TestServer::shared().http_origin() + L"/files/" + folder);
  const ProgramRun run = run_program({L"releases"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"official  4.3-stable")) << run.output;
  EXPECT_FALSE(contains(run.output, L"settings.json")) << run.output;
  // Afterwards the Hub folder holds only that entry: nothing was created beside it.
  std::vector<std::wstring> names;
  for (const auto& entry : std::filesystem::directory_iterator(platform::to_path(hub_folder))) {
    names.push_back(platform::path_text(entry.path().filename()));
  }
  EXPECT_EQ(std::vector<std::wstring>{L"settings.json"}, names);
}

// Twelve processes add different projects at once. All twelve must end up in settings.json, so no
// write may overwrite another's.
TEST_F(HubCommandLineTest, ManyProgramsAddingAtOnceLoseNothing) {
  constexpr int kPrograms = 12;
  std::vector<std::wstring> folders;
  for (int i = 0; i < kPrograms; ++i) {
    folders.push_back(temp_ / (L"Projects/P" + std::to_wstring(i)));
    // Appended rather than added: GCC 12 warns wrongly on literal + string.
    write_project(folders.back(), std::string("P").append(std::to_string(i)), "4.3");
  }
  std::vector<std::unique_ptr<TestProcess>> programs;
  programs.reserve(folders.size());
  for (const std::wstring& folder : folders) {
    // All processes are started before any is waited on, so they can run at the same time.
    programs.push_back(std::make_unique<TestProcess>(program_line({L"projects", L"add", folder})));
  }
  for (const auto& program : programs) {
    ASSERT_TRUE(program->started());
    EXPECT_EQ(0, program->wait());
  }
  EXPECT_EQ(static_cast<std::size_t>(kPrograms), kst::testing::saved_settings().projects.size());
}

// Installs an editor of this version from a zip on the disk into parent;
// the editor's path.
std::wstring install_from_disk(const TempDir& temp, const std::wstring& version, const std::wstring& parent) {
  // Every call rewrites Mirror/editor.zip with the same bytes. --no-verify is needed because no
  // digest is given.
  const std::wstring archive = temp / L"Mirror/editor.zip";
  EXPECT_TRUE(write_file(archive, archive_with_editor(temp)));
  const ProgramRun run = run_program(
      {L"install", L"--file", archive, L"--version", version, L"--into", parent, L"--quiet", L"--no-verify"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  // The expected editor path is returned even if the install failed.
  return platform::join_path(platform::join_path(parent, L"kestrune-" + version), L"kestrune.editor.exe");
}

// An installed version is named with its folder, as the window names it,
// without asking the feed; a folder that holds it is named so; --into
// elsewhere installs it again.
TEST_F(HubCommandLineTest, AnInstalledVersionIsNamedAndInstalledAgainOnlyElsewhere) {
  ASSERT_TRUE(TestServer::shared().running());
  const std::wstring parent = temp_ / L"Editors";
  const std::wstring editor = install_from_disk(temp_, L"4.3-stable", parent);
  const std::wstring folder = platform::parent_path(editor);
  const std::wstring again = platform::join_path(temp_ / L"Elsewhere", L"kestrune-4.3-stable");
  // The whole output is compared, not just a part of it.
  const auto expect_run = [](const std::vector<std::wstring>& line, int exit_code,
                             const std::wstring& output) {
    const ProgramRun run = run_program(line);
    EXPECT_EQ(exit_code, run.exit_code) << run.output;
    EXPECT_EQ(utf8(output), run.output);
  };
  // No feed is served yet: none is needed to say so.
  const ScopedEnvironmentVariable no_feed(
      L"KESTRUNE_RELEASES_API",
      TestServer::shared().http_origin() + L"/files/" + unique_test_file_name(L"-none"));
  // Without --into, an installed version is reported with its folder and exit 0, and --quiet
  // prints nothing.
  expect_run(
      {L"install", L"4.3-stable"}, 0,
      L"4.3-stable is already installed at " + folder + L". Give --into PARENT to install it again.\n");
  expect_run({L"install", L"4.3-stable", L"--quiet"}, 0, L"");

  serve_release(L"4.3-stable", archive_with_editor(temp_), L"files");
  // The same parent already holds the folder, so the install is refused with exit 1.
  expect_run({L"install", L"4.3-stable", L"--into", parent, L"--quiet"}, 1,
             folder + L" already holds 4.3-stable.\n");
  // Forgotten by the Hub, the install on the disk is still named.
  ASSERT_EQ(0, run_program({L"editors", L"remove", editor}).exit_code);
  // After the editor is removed from the catalogue, the install on the disk still names the
  // version, so the refusal stands.
  expect_run({L"install", L"4.3-stable", L"--into", parent, L"--quiet"}, 1,
             folder + L" already holds 4.3-stable.\n");
  // A different parent installs the version again.
  expect_run({L"install", L"4.3-stable", L"--into", temp_ / L"Elsewhere", L"--quiet"}, 0, L"");
  EXPECT_TRUE(platform::path_exists(platform::join_path(again, L"kestrune.editor.exe")));
  // The only registered install of 4.3-stable is now the one under Elsewhere, so that is the one
  // named.
  expect_run({L"install", L"4.3-stable"}, 0,
             L"4.3-stable is already installed at " + again + L". Give --into PARENT to install it again.\n");

  // Installed by another user's Hub: no record here, the editor in it tells.
  const std::wstring shared = temp_ / L"Shared";
  {
    // A different APPDATA is a separate catalogue, so this test's catalogue gets no record of the
    // Shared install.
    const ScopedEnvironmentVariable other_hub(L"APPDATA", temp_ / L"OtherAppData");
    install_from_disk(temp_, L"4.4-stable", shared);
  }
  // The folder already there is recognised from its contents alone, and the install is refused.
  expect_run({L"install", L"--file", temp_ / L"Mirror/editor.zip", L"--version", L"4.4-stable", L"--into",
              shared, L"--quiet", L"--no-verify"},
             1, platform::join_path(shared, L"kestrune-4.4-stable") + L" already holds 4.4-stable.\n");
}

TEST_F(HubCommandLineTest, UninstallTakesOnlyAnExactVersionOrTheEditorItself) {
  const std::wstring editor = install_from_disk(temp_, L"4.3.2-stable", temp_ / L"Editors");
  const std::wstring folder = platform::parent_path(editor);
  const std::wstring game = temp_ / L"Games/space-cat-4.3";
  write_project(game, "Space Cat", "4.3");
  ASSERT_EQ(0, run_program({L"projects", L"add", game}).exit_code);

  // Near misses: another patch, the major.minor alone, the display name, a
  // project folder whose name holds the major.minor.
  for (const std::wstring& word :
       {std::wstring(L"4.3.1-stable"), std::wstring(L"4.3"), std::wstring(L"kestrune-4.3.2-stable"), game}) {
    const ProgramRun run = run_program({L"uninstall", word, L"--yes"});
    EXPECT_EQ(1, run.exit_code) << utf8(word);
    EXPECT_EQ(utf8(L"No registered editor matches " + word) + "\n", run.output);
    ASSERT_TRUE(platform::path_exists(editor)) << utf8(word);
  }

  // The same version registered twice: both are listed, nothing goes.
  const std::wstring copy = stage_editor_copy(temp_ / L"Mine/bin");
  ASSERT_TRUE(write_file(temp_ / L"Mine/bin/kestrune.version", "4.3.2-stable"));
  ASSERT_EQ(0, run_program({L"editors", L"add", copy}).exit_code);
  ProgramRun run = run_program({L"uninstall", L"4.3.2-stable", L"--yes"});
  // Two matches exit 2, listing each match with its path.
  EXPECT_EQ(2, run.exit_code);
  EXPECT_TRUE(contains(run.output, L"More than one registered editor matches 4.3.2-stable")) << run.output;
  EXPECT_TRUE(contains(run.output, L"\n  4.3.2-stable  " + editor + L"\n")) << run.output;
  EXPECT_TRUE(contains(run.output, L"\n  4.3.2-stable  " + copy + L"\n")) << run.output;
  ASSERT_TRUE(platform::path_exists(editor));

  // The executable, written another way, names it alone.
  run =
      run_program({L"uninstall", temp_ / L"Editors//kestrune-4.3.2-stable/./kestrune.editor.exe", L"--yes"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_FALSE(platform::path_exists(folder));
  EXPECT_TRUE(platform::path_exists(copy));
  EXPECT_TRUE(platform::path_exists(game + L"/project.godot"));
  const LoadedSettings saved = kst::testing::saved_settings();
  ASSERT_EQ(1u, saved.engines.size());
  EXPECT_EQ(copy, saved.engines[0].editor_exe_path);
}

TEST_F(HubCommandLineTest, AFolderThatLooksInstalledButWasNotIsNeverDeleted) {
  // The user's own folder named like an install, with their game in it and
  // an editor registered by hand deep inside, beside a copied marker.
  const std::wstring tree = temp_ / L"kestrune-4.3-stable";
  write_project(tree + L"/games/Demo", "Demo", "4.3");
  const std::wstring editor = stage_editor_copy(tree + L"/tools/custom/bin");
  ASSERT_TRUE(write_file(tree + L"/tools/custom/bin/kestrune.version", "4.3-stable"));
  ASSERT_EQ(0, run_program({L"editors", L"add", editor}).exit_code);

  // The only editor of 4.3-stable was added by hand, so uninstall refuses even with --yes and
  // deletes nothing.
  const ProgramRun run = run_program({L"uninstall", L"4.3-stable", L"--yes"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ("This editor was not installed by the Hub. Remove unregisters it without deleting anything.\n",
            run.output);
  EXPECT_TRUE(platform::path_exists(editor));
  EXPECT_TRUE(platform::path_exists(tree + L"/games/Demo/project.godot"));
}

TEST_F(HubCommandLineTest, AnInstallStaysOutOfInstallsAndProjectsAndUninstallSparesWhatIsRegisteredInside) {
  const std::wstring parent = temp_ / L"Editors";
  const std::wstring editor = install_from_disk(temp_, L"4.3-stable", parent);
  const std::wstring folder = platform::parent_path(editor);
  const std::wstring archive = temp_ / L"Mirror/editor.zip";
  const std::wstring game = temp_ / L"Games/Space Cat";
  write_project(game, "Space Cat", "4.3");
  ASSERT_EQ(0, run_program({L"projects", L"add", game}).exit_code);

  struct Case {
    std::wstring into;
    std::wstring inside;
  };
  // Three targets: the install folder, a folder beneath it, and a project's folder. Each is
  // refused with exactly what contains it, and nothing is created.
  for (const Case& c : {Case{folder, L"the install of 4.3-stable"},
                        Case{platform::join_path(folder, L"sub"), L"the install of 4.3-stable"},
                        Case{game, L"the project Space Cat"}}) {
    const ProgramRun run = run_program({L"install", L"--file", archive, L"--version", L"4.2.2-stable",
                                        L"--into", c.into, L"--quiet", L"--no-verify"});
    const std::wstring target = platform::join_path(c.into, L"kestrune-4.2.2-stable");
    EXPECT_EQ(1, run.exit_code) << utf8(c.into);
    EXPECT_EQ(utf8(target + L" is inside " + c.inside + L".\n"), run.output);
    EXPECT_FALSE(platform::path_exists(target));
  }

  // A project kept inside the install blocks its uninstall, named.
  const std::wstring kept = platform::join_path(folder, L"My Game");
  write_project(kept, "My Game", "4.3");
  ASSERT_EQ(0, run_program({L"projects", L"add", kept}).exit_code);
  ProgramRun run = run_program({L"uninstall", L"4.3-stable", L"--yes"});
  EXPECT_EQ(1, run.exit_code);
  EXPECT_EQ(utf8(folder + L" is not deleted: it holds the project My Game (" + kept +
                 L"). Move them out of it, or remove them from the Hub, first.\n"),
            run.output);
  EXPECT_TRUE(platform::path_exists(kept + L"/project.godot"));
  ASSERT_EQ(0, run_program({L"projects", L"remove", kept}).exit_code);
  run = run_program({L"uninstall", L"4.3-stable", L"--yes"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_FALSE(platform::path_exists(folder));
}

TEST_F(HubCommandLineTest, AnInstallThatCannotBeRegisteredIsUndoneAndCanBeTriedAgain) {
  ASSERT_TRUE(TestServer::shared().running());
  // 100 KB a second: the download lasts about three seconds, long enough
  // to take the catalogue's lock once the program has started.
  serve_release(L"4.2-stable", archive_with_editor(temp_), L"paced/100000");
  const std::wstring parent = temp_ / L"Editors";
  const std::vector<std::wstring> install = {L"install", L"4.2-stable", L"--into", parent, L"--quiet"};
  // The Hub folder is made first, so the lock file has a folder to be created in.
  ASSERT_TRUE(make_directories(temp_ / L"AppData/Kestrune/Hub"));
  ProgramRun run;
  // The install runs on a thread. The sleep lets its download start before the lock is taken, so
  // the program finds the lock taken when it goes to register.
  std::thread installing([&run, &install] { run = run_program(install); });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  {
    // Another program holds the lock for longer than a change waits.
    platform::FileLock held;
    std::wstring problem;
    const platform::LockResult locked = held.lock(temp_ / L"AppData/Kestrune/Hub/settings.json.lock",
                                                  std::chrono::seconds(10), nullptr, problem);
    // The thread is joined while the lock is still held. The ASSERT comes after the join because a
    // std::thread destroyed while still joinable calls std::terminate.
    installing.join();
    ASSERT_EQ(platform::LockResult::locked, locked);
  }
  EXPECT_EQ(1, run.exit_code);
  // The program gives up on the catalogue, removes what it installed and says so.
  EXPECT_EQ(
      "The catalogue is being changed by another Kestrune Hub program. Try again. The install was undone.\n",
      run.output);
  EXPECT_FALSE(platform::path_exists(platform::join_path(parent, L"kestrune-4.2-stable")));
  // With the lock released, the same command now succeeds.
  const ProgramRun again = run_program(install);
  EXPECT_EQ(0, again.exit_code) << again.output;
  EXPECT_TRUE(platform::path_exists(platform::join_path(parent, L"kestrune-4.2-stable/kestrune.editor.exe")));
}

TEST_F(HubCommandLineTest, AnEditorWithANonLatinVersionIsMarkedInUtf8AndUninstalled) {
  const std::wstring version = L"4.3-\u03b2eta";
  const std::wstring editor = install_from_disk(temp_, version, temp_ / L"Editors");
  // The literal is split after "\xb2" because a hex escape takes every hex digit that follows, and
  // 'e' is one.
  EXPECT_EQ(
      "4.3-\xce\xb2"
      "eta",
      read_file(platform::join_path(platform::parent_path(editor), L"kestrune.version")));
  // Uninstall finds the editor by its non-Latin version.
  const ProgramRun run = run_program({L"uninstall", version, L"--yes"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_FALSE(platform::path_exists(platform::parent_path(editor)));
}

TEST_F(HubCommandLineTest, AnUninstallLeavesTheDownloadOfARunningInstallOfTheSameVersion) {
  ASSERT_TRUE(TestServer::shared().running());
  // An existing 4.4 install under Old is the one the uninstall below will match.
  install_from_disk(temp_, L"4.4-stable", temp_ / L"Old");
  // 100 KB a second: the download lasts about three seconds.
  serve_release(L"4.4-stable", archive_with_editor(temp_), L"paced/100000");
  TestProcess installing(program_line({L"install", L"4.4-stable", L"--into", temp_ / L"New", L"--quiet"}));
  ASSERT_TRUE(installing.started());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // Uninstall runs while the New install is still downloading. It deletes Old, and the running
  // install still finishes with exit 0.
  const ProgramRun run = run_program({L"uninstall", L"4.4-stable", L"--yes"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_FALSE(platform::path_exists(temp_ / L"Old/kestrune-4.4-stable"));
  EXPECT_EQ(0, installing.wait());
  EXPECT_TRUE(platform::path_exists(temp_ / L"New/kestrune-4.4-stable/kestrune.editor.exe"));
}

#ifndef _WIN32
// Ctrl+C reaches one process alone only natively.
TEST_F(HubCommandLineTest, CtrlCCancelsTheDownloadAndTheNextInstallContinuesIt) {
  ASSERT_TRUE(TestServer::shared().running());
  // 100 KB a second: the download lasts about three seconds.
  serve_release(L"4.4-stable", archive_with_editor(temp_), L"paced/100000");
  const std::wstring parent = temp_ / L"Editors";
  TestProcess program(program_line({L"install", L"4.4-stable", L"--into", parent, L"--quiet"}));
  ASSERT_TRUE(program.started());
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // The interrupted install exits 130, kExitCancelled, and leaves no install folder behind.
  ASSERT_TRUE(program.interrupt());
  EXPECT_EQ(130, program.wait());
  EXPECT_FALSE(platform::path_exists(platform::join_path(parent, L"kestrune-4.4-stable")));

  const ProgramRun run = run_program({L"install", L"4.4-stable", L"--into", parent, L"--quiet"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  // The server's record of requests on the paced route, of which the last is the second install's.
  const std::vector<std::string> requests = TestServer::shared().noted_requests("/paced/100000/");
  ASSERT_FALSE(requests.empty());
  // This check takes " - -" in a noted request to mean a download that started from the beginning.
  EXPECT_EQ(std::string::npos, requests.back().find(" - -")) << "not continued: " << requests.back();
}
#endif

}  // namespace
}  // namespace kst::testing
