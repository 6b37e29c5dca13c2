/*
 * Drives ReleaseInstaller's install_release and install_from_file, and HubState's
 * install_and_register, against the shared test server, which serves published bytes under routes
 * such as files, slow, chunked, ranged, ranged-drop/N and truncated. The fixture places 7-Zip
 * beside the test program, points the temporary folder at work_/tmp and clears retry pauses, so a
 * failure is final unless a test sets pauses itself. A test publishes a zip with publish or
 * publish_bytes to get a ReleaseInfo carrying its URL and digest, then installs it through
 * install(), which records each progress report in reports_. The results, the recorded reports,
 * the activity log and whatever is left in the temporary, downloads and staging folders are then
 * checked. InstallAndRegisterTest reuses all of this with APPDATA redirected, so the catalogue it
 * writes lands under the work folder.
 */
#include "install/release_installer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <thread>

#include "hub/hub_state.h"
#include "install/archive_checksum.h"
#include "platform/paths.h"
#include "platform/program_lookup.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/log_reader.h"
#include "support/placed_program.h"
#include "support/process_wait.h"
#include "support/scoped_environment.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/zip_writer.h"

namespace kst {
namespace {

namespace fs = std::filesystem;
using testing::ZipMember;

// A stand-in editor large enough for the download to take several reads.
const std::string kEditorBytes = std::string(std::size_t{600} * 1024, 'E');

// One progress report cut down to comparable fields, so that a whole run's sequence can be checked
// with a single EXPECT_EQ against a built table.
struct Report {
  int percent;
  bool indeterminate;
  std::wstring text;
  bool operator==(const Report& other) const {
    return percent == other.percent && indeterminate == other.indeterminate && text == other.text;
  }
};

// Lets gtest print a Report when a comparison fails; the wide text goes through PrintToString so
// that it shows readably.
std::ostream& operator<<(std::ostream& out, const Report& report) {
  return out << "{" << report.percent << ", " << report.indeterminate << ", "
             << ::testing::PrintToString(report.text) << "}";
}

// Checks that the messages hold the expected ones in this order (others may
// lie between them).
void expect_in_order(const std::vector<std::wstring>& messages, const std::vector<std::wstring>& expected) {
  // Index of the next expected message; it advances only on an exact match. For messages {a, x, b}
  // and expected {a, b}, next goes 0, 1, stays at 1 for x, then 2, which passes; for expected {b,
  // a} it reaches only 1, and the failure names a.
  std::size_t next = 0;
  for (const std::wstring& message : messages) {
    if (next < expected.size() && message == expected[next]) {
      ++next;
    }
  }
  // On failure, names the first expected message that was not found in order, or an empty string
  // when all were found.
  EXPECT_EQ(expected.size(), next) << "missing or out of order: "
                                   << ::testing::PrintToString(next < expected.size() ? expected[next] : L"");
}

// Runs one install per call into install_dir_ with the temporary folder redirected, keeping the
// reports and the log for the checks.
class InstallReleaseTest : public ::testing::Test {
 protected:
  // The server check comes first, so no test runs without it; the tmp folder must exist before
  // ScopedTempFolder points the temporary folder at it.
  void SetUp() override {
    ASSERT_TRUE(testing::TestServer::shared().running());
    place_seven_zip(testing::seven_zip_program(), testing::seven_zip_placed_as_link());
    testing::reset_activity_log();
    temp_archives_ = work_ / L"tmp";
    ASSERT_TRUE(testing::make_directories(temp_archives_));
    // From here on, temporary archives and the Hub's downloads folder live under work_, where
    // temp_archives_left and downloads_folder_file_count look for them.
    temp_folder_ = std::make_unique<testing::ScopedTempFolder>(temp_archives_);
    // The default target; several tests reassign it per case so that each case starts with a
    // folder that does not exist yet.
    install_dir_ = work_ / L"Games/kestrune-4.2.1";
    // Retries are tried by tests of their own; here a failure is final.
    installer_.retry_pauses.clear();
  }
  // Clears the log so that lines from this test cannot reach the next one's checks.
  void TearDown() override { testing::reset_activity_log(); }

  // Publishes a zip of the members and returns a release for it.
  ReleaseInfo publish(const std::vector<ZipMember>& members, const std::wstring& route = L"files") {
    // The zip is written to one fixed path in work_ and read back as bytes; each publish
    // overwrites it.
    const std::wstring zip = work_ / L"source.zip";
    EXPECT_TRUE(testing::write_stored_zip(zip, members));
    return publish_bytes(testing::read_file(zip), route);
  }

  ReleaseInfo publish_bytes(const std::string& bytes, const std::wstring& route = L"files") {
    // The counter makes each published name distinct within a test, so two publishes never clash
    // on the server and noted_requests can filter by one name.
    const std::wstring name = testing::unique_test_file_name(L"-" + std::to_wstring(++published_) + L".zip");
    EXPECT_TRUE(testing::TestServer::shared().publish(name, bytes));
    // A local copy of the exact served bytes: the digest is computed from it, and
    // PartIsContinuedByAnotherMirrorInALaterRun reads it back to publish the same bytes a second
    // time.
    const std::wstring source = work_ / L"published.zip";
    EXPECT_TRUE(testing::write_file(source, bytes));
    std::wstring error;
    ReleaseInfo release;
    release.version = L"4.2.1-stable";
    release.url = testing::TestServer::shared().http_origin() + L"/" + route + L"/" + name;
    // Because the digest comes from the very bytes served, the release verifies unless a test
    // changes sha256 or the URL afterwards.
    release.sha256 = compute_file_sha256(source, error);
    // Drops any lines logged while publishing, so the install's start line is the first one the
    // log checks see.
    testing::reset_activity_log();
    return release;
  }

  // Clears reports_ and records each callback call as a Report; reports_ is a member, so it
  // outlives the call that the lambda captures it in.
  ReleaseInstallResult install(const ReleaseInfo& release) {
    reports_.clear();
    return installer_.install_release(release, install_dir_, [this](const ReleaseInstallProgress& progress) {
      reports_.push_back({progress.percent, progress.indeterminate, progress.status_text});
    });
  }

  // Whether anything but the Hub's (empty) downloads folder is in the
  // temporary folder.
  bool temp_archives_left() const {
    // With the error_code form, a temporary folder that is missing yields no entries instead of
    // throwing, so it counts as nothing left.
    std::error_code error;
    for (const fs::directory_entry& entry :
         fs::directory_iterator(platform::to_path(temp_archives_), error)) {
      // An empty folder (the Hub's downloads folder) is tolerated; any file, or any folder with
      // something in it, counts as left over.
      if (!entry.is_directory() || !fs::is_empty(entry.path())) {
        return true;
      }
    }
    return false;
  }

  // Whether anything but the install folder (when it is expected) is in the
  // folder above it: no staging folder may be left.
  bool staging_left() const {
    std::error_code error;
    // Staging folders are looked for beside install_dir_, in its parent.
    const fs::path parent = platform::to_path(platform::parent_path(install_dir_));
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, error)) {
      // rfind with position 0 is a starts-with test on the entry's file name.
      if (platform::file_name(platform::path_text(entry.path())).rfind(L".kestrune-staging-", 0) == 0) {
        return true;
      }
    }
    return false;
  }

  // A failed download whose part stays in the downloads folder, with the
  // state to continue it by.
  void expect_failure_keeping_part(const ReleaseInstallResult& result) {
    EXPECT_FALSE(result.success);
    EXPECT_EQ(L"Failed while downloading release archive.", result.message);
    EXPECT_FALSE(platform::path_exists(install_dir_));
    EXPECT_FALSE(staging_left());
    // Two files: the partial archive and its resume state.
    EXPECT_EQ(2u, downloads_folder_file_count());
  }

  // Counts the entries inside each entry of the temporary folder; a plain file directly in it
  // gives an empty iteration under the error_code form and adds nothing.
  std::size_t downloads_folder_file_count() const {
    std::size_t count = 0;
    std::error_code error;
    for (const fs::directory_entry& folder :
         fs::directory_iterator(platform::to_path(temp_archives_), error)) {
      for (const fs::directory_entry& file : fs::directory_iterator(folder.path(), error)) {
        // Only the count is wanted; the cast keeps the loop variable from being reported as
        // unused.
        static_cast<void>(file);
        ++count;
      }
    }
    return count;
  }

  // The failure ends the call: logged last, no report after it.
  void expect_failure(const ReleaseInstallResult& result, const std::wstring& message) {
    EXPECT_FALSE(result.success);
    EXPECT_EQ(message, result.message);
    // A failed install names no editor path.
    EXPECT_EQ(L"", result.editor_exe_path);
    const std::vector<std::wstring> log = testing::read_log_messages();
    ASSERT_FALSE(log.empty());
    // The failure line must be the last logged, so nothing ran or was logged after the failure was
    // decided.
    EXPECT_EQ(L"Install release failed: " + message, log.back());
    EXPECT_FALSE(temp_archives_left());
    EXPECT_FALSE(staging_left());
    // No report may claim completion on a failed run, even one that failed late.
    for (const Report& report : reports_) {
      EXPECT_NE(L"Installation complete.", report.text);
    }
  }

  // The 7-Zip beside the test program; a test may put another there.
  void place_seven_zip(const std::wstring& program, bool link) {
    // The old placement is released before the new one is made under the same 7z file name.
    seven_zip_.reset();
    seven_zip_ = std::make_unique<testing::PlacedProgram>(program, platform::program_file_name(L"7z"), link);
    ASSERT_TRUE(seven_zip_->ok());
  }

  std::unique_ptr<testing::PlacedProgram> seven_zip_;
  testing::TempDir work_;
  std::wstring temp_archives_;
  std::unique_ptr<testing::ScopedTempFolder> temp_folder_;
  std::wstring install_dir_;
  ReleaseInstaller installer_;
  std::vector<Report> reports_;
  int published_ = 0;
};

// Editor at the archive's top level, so it lands directly in install_dir_ with the version marker
// beside it; the README gives the archive a second member.
const std::vector<ZipMember> kEditorAtTop = {{"kestrune.editor.exe", kEditorBytes},
                                             {"README.txt", "read me"}};

// Runs the same install twice: "slow" sends the size, "chunked" does not, which switches the
// download reports between percentages and a plain amount.
TEST_F(InstallReleaseTest, SuccessReportsTheWholeProgressTableWithAndWithoutASize) {
  // "slow" sends the archive in eight pieces 150 ms apart, with its size.
  for (const wchar_t* route : {L"slow", L"chunked"}) {
    SCOPED_TRACE(route);
    // Only the "slow" route sends a size, so only it gives determinate download reports.
    const bool sized = std::wstring(route) == L"slow";
    // Each route gets its own folder, so the second pass starts without the first one's install.
    install_dir_ = work_ / (std::wstring(L"Games/") + route + L"/kestrune-4.2.1");
    const ReleaseInfo release = publish(kEditorAtTop, route);
    const ReleaseInstallResult result = install(release);
    ASSERT_TRUE(result.success) << platform::wide_to_utf8(result.message);
    EXPECT_EQ(L"Release installed successfully.", result.message);
    const std::wstring editor = platform::join_path(install_dir_, L"kestrune.editor.exe");
    EXPECT_EQ(editor, result.editor_exe_path);
    EXPECT_EQ(kEditorBytes, testing::read_file(editor));
    EXPECT_EQ("4.2.1-stable", testing::read_file(platform::join_path(install_dir_, L"kestrune.version")));
    EXPECT_FALSE(temp_archives_left());

    // The download's own reports: the usual text with the amount, rising,
    // the last one at 100% when the size is known.
    const std::wstring downloading = L"Downloading release archive... ";
    // The first two reports are fixed. With the size known, the 600 KiB archive shows as "0.6 MB"
    // with one decimal and the percentage starts at 0; without it, only the amount is shown, as
    // indeterminate.
    std::vector<Report> expected = {
        {0, true, L"Preparing installation directory..."},
        {0, !sized, sized ? downloading + L"0% - 0.0 of 0.6 MB" : downloading + L"0.0 MB"}};
    ASSERT_GE(reports_.size(), 2u);
    // How many download reports come between depends on timing, so they are taken from what
    // arrived, checked never to fall and to carry indeterminate equal to !sized, and copied into
    // the expected table; the loop stops at the first report without the download prefix.
    std::size_t index = 2;
    for (int last = 0; index < reports_.size() && reports_[index].text.rfind(downloading, 0) == 0; ++index) {
      EXPECT_EQ(!sized, reports_[index].indeterminate);
      EXPECT_GE(reports_[index].percent, last);
      last = reports_[index].percent;
      expected.push_back(reports_[index]);
    }
    if (sized) {
      // index > 5 means at least four download reports after the two fixed ones.
      EXPECT_GT(index, 5u) << "a report for most of the eight pieces";
      // Only the prefix up to the comma is checked; what follows it in the last download report
      // varies between runs.
      EXPECT_EQ(0u, reports_[index - 1].text.rfind(downloading + L"100% - 0.6 of 0.6 MB, ", 0))
          << platform::wide_to_utf8(reports_[index - 1].text);
    }
    // After the download, the five remaining reports come in this fixed order and with these exact
    // values.
    for (const Report& report : std::vector<Report>{{100, false, L"Download complete. Verifying archive..."},
                                                    {100, true, L"Verifying archive checksum..."},
                                                    {100, true, L"Extracting archive..."},
                                                    {100, true, L"Registering installed editor..."},
                                                    {100, false, L"Installation complete."}}) {
      expected.push_back(report);
    }
    // Comparing the full sequence catches any extra, missing or reordered report.
    EXPECT_EQ(expected, reports_);

    const std::vector<std::wstring> log = testing::read_log_messages();
    // Lines whose tails vary are looked up by prefix; a line that is missing gives an empty
    // string, which matches no message, so the order check then fails.
    expect_in_order(log,
                    {L"Install release started. Version=4.2.1-stable, URL=" + release.url + L", InstallDir=" +
                         install_dir_,
                     L"Expected SHA-256: " + release.sha256, L"Install directory prepared: " + install_dir_,
                     testing::log_message_starting_with(log, L"Temporary archive path: "),
                     testing::log_message_starting_with(log, L"Archive download started. URL=" + release.url),
                     testing::log_message_starting_with(log, L"Archive download completed. Bytes="),
                     L"Actual SHA-256: " + release.sha256, L"SHA-256 verification succeeded.",
                     L"Resolved 7-Zip path: " + seven_zip_->path(), L"Process completed successfully.",
                     L"Temporary archive deleted.", L"Install directory contains files after extraction.",
                     L"Editor executable found: " + editor,
                     L"Version marker written: " + platform::join_path(install_dir_, L"kestrune.version") +
                         L" => 4.2.1-stable",
                     L"Install release completed successfully."});
    // The archive was downloaded inside the redirected temporary folder.
    EXPECT_NE(L"", testing::log_message_starting_with(log, L"Temporary archive path: " + temp_archives_));
    // Clears the log so the second route's checks see only its own lines.
    testing::reset_activity_log();
  }
}

// The editor may sit in bin/ or in a nested top folder; the result names it there and the version
// marker is written beside it, not at the install root.
TEST_F(InstallReleaseTest, EditorInBinOrNestedIsFoundAndMarkedBesideIt) {
  struct Case {
    std::vector<ZipMember> members;
    std::vector<const wchar_t*> editor;  // folders and file below the install directory
  };
  const std::vector<Case> cases = {
      {{{"bin/", ""}, {"bin/kestrune.editor.exe", "editor"}, {"README.txt", "x"}},
       {L"bin", L"kestrune.editor.exe"}},
      {{{"kestrune-4.2.1-stable/", ""},
        {"kestrune-4.2.1-stable/docs/", ""},
        {"kestrune-4.2.1-stable/docs/a.txt", "a"},
        {"kestrune-4.2.1-stable/kestrune.editor.exe", "editor"}},
       {L"kestrune-4.2.1-stable", L"kestrune.editor.exe"}},
  };
  int index = 0;
  for (const Case& c : cases) {
    // A separate folder per layout, so no case installs over another.
    install_dir_ = work_ / (L"Games/layout-" + std::to_wstring(index++));
    const ReleaseInstallResult result = install(publish(c.members));
    ASSERT_TRUE(result.success) << platform::wide_to_utf8(result.message);
    // Builds the expected path by joining the parts onto install_dir_, e.g.
    // install_dir_/bin/kestrune.editor.exe.
    std::wstring editor = install_dir_;
    for (const wchar_t* part : c.editor) {
      editor = platform::join_path(editor, part);
    }
    EXPECT_EQ(editor, result.editor_exe_path);
    // parent_path(editor) is the folder holding the editor, where the marker must be.
    EXPECT_EQ("4.2.1-stable",
              testing::read_file(platform::join_path(platform::parent_path(editor), L"kestrune.version")));
  }
}

// An upper-case digest still matches; a digest with an added trailing space does not.
TEST_F(InstallReleaseTest, DigestCaseIsIgnoredButNothingElse) {
  ReleaseInfo release = publish(kEditorAtTop);
  std::wstring upper = release.sha256;
  // towupper changes only the hex letters a to f; the digits stay as they are.
  for (wchar_t& c : upper) {
    c = static_cast<wchar_t>(std::towupper(c));
  }
  release.sha256 = upper;
  ASSERT_TRUE(install(release).success);

  // A fresh folder, since the first install filled the default one.
  install_dir_ = work_ / L"Games/second";
  release.sha256 += L" ";
  expect_failure(install(release), L"SHA-256 mismatch for downloaded archive.");
  EXPECT_FALSE(platform::path_exists(install_dir_));  // never made
}

// A folder that already exists but is empty is accepted; one that holds a file is refused before
// any report or download.
TEST_F(InstallReleaseTest, ExistingEmptyFolderIsAcceptedAndOneFileIsRefusedBeforeDownloading) {
  ASSERT_TRUE(testing::make_directories(install_dir_));
  const ReleaseInfo release = publish(kEditorAtTop);
  ASSERT_TRUE(install(release).success);

  install_dir_ = work_ / L"Games/occupied";
  testing::reset_activity_log();
  // The occupied folder exists only through the file written into it.
  ASSERT_TRUE(testing::write_file(install_dir_ + L"/notes.txt", "mine"));
  expect_failure(install(release), L"Selected install directory is not empty.");
  // The refusal comes before the first progress report.
  EXPECT_TRUE(reports_.empty());
  EXPECT_EQ(L"",
            testing::log_message_starting_with(testing::read_log_messages(), L"Archive download started."));
  // The user's file in the refused folder is left untouched.
  EXPECT_EQ("mine", testing::read_file(install_dir_ + L"/notes.txt"));
}

// A release without a URL or without a digest fails before any report, folder or download.
TEST_F(InstallReleaseTest, FailuresBeforeTheDownloadTouchNothing) {
  const ReleaseInfo published = publish(kEditorAtTop);
  ReleaseInfo no_url = published;
  no_url.url.clear();
  ReleaseInfo no_digest = published;
  no_digest.sha256.clear();
  struct Case {
    ReleaseInfo release;
    const wchar_t* message;
  };
  for (const Case& c : {Case{no_url, L"Selected release has no download URL."},
                        Case{no_digest, L"Selected release has no SHA-256 checksum."}}) {
    testing::reset_activity_log();
    expect_failure(install(c.release), c.message);
    EXPECT_TRUE(reports_.empty());
    EXPECT_FALSE(platform::path_exists(install_dir_));
    // Exactly two lines means no stage began after the start line.
    EXPECT_EQ(2u, testing::read_log_messages().size());  // the start line and the failure line
  }
}

TEST_F(InstallReleaseTest, FolderThatCannotBeCreatedFails) {
  // A zero-byte file counts as empty, but no folder can be made in its place.
  ASSERT_TRUE(testing::write_file(install_dir_, ""));
  // The failure comes before the first progress report, as the next check shows.
  expect_failure(install(publish(kEditorAtTop)), L"Failed to create the installation directory.");
  EXPECT_TRUE(reports_.empty());
}

// Each release below fails at a different stage; in every case the temporary archive, the staging
// folder, the install folder and the Games folder the install made must be gone.
TEST_F(InstallReleaseTest, EachFailureAfterTheDownloadStartedRemovesTheTemporaryArchive) {
  const ReleaseInfo good = publish(kEditorAtTop);
  ReleaseInfo missing = good;
  missing.url = testing::TestServer::shared().http_origin() + L"/files/no-such-archive.zip";
  ReleaseInfo truncated = publish(kEditorAtTop, L"truncated");
  ReleaseInfo wrong_digest = good;
  // Sixty-four zeros form a well-formed digest that does not match the bytes.
  wrong_digest.sha256 = std::wstring(64, L'0');
  ReleaseInfo empty_body = publish_bytes("");
  // The empty body is given the good archive's digest, so the download itself succeeds and the
  // checksum is what fails.
  empty_body.sha256 = good.sha256;
  // These bytes carry their own digest from publish_bytes, so they pass the checksum and fail only
  // at extraction.
  ReleaseInfo damaged = publish_bytes("PK\x03\x04 this is not a zip archive");
  ReleaseInfo bad_url = good;
  bad_url.url = L"not a url";
  // A zip with no members extracts without error but leaves the folder empty.
  ReleaseInfo nothing_extracted = publish({});
  ReleaseInfo no_editor = publish({{"README.txt", "no editor here"}});

  struct Case {
    const char* name;
    ReleaseInfo release;
    const wchar_t* message;
    const wchar_t* stage_log;  // the stage's own log line, when it has one
  };
  // For the download and extraction cases, the stage's own log line is its prefix followed by the
  // user message; the other cases are checked only by expect_failure.
  const std::vector<Case> cases = {
      {"404", missing, L"Release archive returned HTTP 404.", L"Archive download failed: "},
      {"bad url", bad_url, L"Invalid release download URL.", L"Archive download failed: "},
      {"truncated", truncated, L"Failed while downloading release archive.", L"Archive download failed: "},
      {"mismatch", wrong_digest, L"SHA-256 mismatch for downloaded archive.", nullptr},
      {"empty body", empty_body, L"SHA-256 mismatch for downloaded archive.", nullptr},
      {"damaged", damaged, L"Archive extraction failed with exit code 2.", L"Process failed: "},
      {"nothing extracted", nothing_extracted,
       L"Archive extraction completed without errors, but the installation directory is still empty.",
       nullptr},
      {"no editor", no_editor, L"Archive was extracted, but kestrune.editor.exe was not found.", nullptr},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_activity_log();
    install_dir_ = work_ / (L"Games/failure-" + std::to_wstring(index++));
    expect_failure(install(c.release), c.message);
    const std::vector<std::wstring> log = testing::read_log_messages();
    if (c.stage_log != nullptr) {
      EXPECT_TRUE(testing::log_has_message(log, c.stage_log + std::wstring(c.message)));
    }
    EXPECT_FALSE(platform::path_exists(install_dir_));
    // Games did not exist before the install, so the folder the install created is taken back as
    // well.
    EXPECT_FALSE(
        platform::path_exists(platform::parent_path(install_dir_)));  // "Games/" was made by the install
  }
}

// The archive puts a folder where the version marker goes; the marker cannot be written, yet the
// install succeeds, logs the failure and still ends on the completion report.
TEST_F(InstallReleaseTest, MarkerFailureDoesNotFailTheInstall) {
  // A folder where the marker should go: the marker cannot be opened.
  const ReleaseInstallResult result = install(
      publish({{"kestrune.editor.exe", "editor"}, {"kestrune.version/", ""}, {"kestrune.version/x", "x"}}));
  ASSERT_TRUE(result.success) << platform::wide_to_utf8(result.message);
  EXPECT_EQ(L"Release installed successfully.", result.message);
  EXPECT_TRUE(testing::log_has_message(
      testing::read_log_messages(),
      L"Failed to write version marker: " + platform::join_path(install_dir_, L"kestrune.version")));
  EXPECT_EQ((Report{100, false, L"Installation complete."}), reports_.back());
}

// A null progress callback is allowed: the install gives the same result with no reports.
TEST_F(InstallReleaseTest, EmptyProgressCallbackInstallsTheSame) {
  const ReleaseInstallResult result =
      installer_.install_release(publish(kEditorAtTop), install_dir_, nullptr);
  ASSERT_TRUE(result.success) << platform::wide_to_utf8(result.message);
  EXPECT_EQ(kEditorBytes, testing::read_file(result.editor_exe_path));
  EXPECT_FALSE(temp_archives_left());
}

// Cancels from another thread during the download, the checksum and the extraction; only a
// download cancelled midway keeps its part and resume state for a later run.
TEST_F(InstallReleaseTest, CancelAtEachStageLeavesOnlyAPartThatCanBeContinued) {
  const std::wstring pid_file = work_ / L"extractor.pid";
  struct Case {
    const char* name;
    const wchar_t* route;
    const wchar_t* cancel_on;  // the report that makes the receiver cancel
    bool stalling_extractor;
    std::size_t files_kept;  // in the downloads folder: the part and its state
  };
  // The checksum and extraction cases keep nothing, since the whole archive had arrived before the
  // cancel.
  const std::vector<Case> cases = {
      // Cancelled in the pause after a dropped connection, so that a part
      // has surely arrived.
      {"download", L"ranged-drop/300000", L"Retrying download", false, 2},
      {"checksum", L"ranged", L"Verifying archive checksum...", false, 0},
      {"extraction", L"ranged", L"Extracting archive...", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An extractor that writes a part of its output and hangs until ended.
    std::unique_ptr<testing::ScopedEnvironmentVariable> stall;
    if (c.stalling_extractor) {
      place_seven_zip(testing::fixture_program_path(L"noisy_child"), false);
      // The canceller waits for the pid file the stalled extractor writes, so the cancel comes
      // while the extractor is running.
      stall = std::make_unique<testing::ScopedEnvironmentVariable>(L"NOISY_CHILD_STALL", pid_file);
    }
    // A long pause before the one retry: the download waits there.
    installer_.retry_pauses = {std::chrono::minutes(10)};
    // Published after any extractor swap, so publish's log reset still comes before the install
    // starts.
    const ReleaseInfo release = publish(kEditorAtTop, c.route);
    platform::CancelToken cancel;
    std::thread canceller;
    const ReleaseInstallResult result = installer_.install_release(
        release, install_dir_,
        [&](const ReleaseInstallProgress& progress) {
          // Prefix match, since the retry report carries more text after "Retrying download"; the
          // joinable check starts a single canceller even if matching reports repeat.
          if (progress.status_text.rfind(c.cancel_on, 0) == 0 && !canceller.joinable()) {
            // From another thread, as the dialog's button does; for the
            // extraction once the extractor runs.
            canceller = std::thread([&cancel, &c, &pid_file] {
              if (c.stalling_extractor) {
                testing::wait_for_pid_file(pid_file);
              }
              cancel.request();
            });
          }
        },
        &cancel);
    // Join needs a matching report to have arrived; otherwise the thread was never started and
    // join throws std::system_error, erroring the test.
    canceller.join();
    EXPECT_TRUE(result.cancelled);
    EXPECT_FALSE(result.success);
    if (c.files_kept > 0) {
      // The part kept is said: "... continue from 293 KB next time."
      EXPECT_EQ(0u, result.message.find(L"Installation canceled. The download will continue from "))
          << platform::wide_to_utf8(result.message);
      // " next time." is 11 characters, so it must end the message.
      EXPECT_EQ(result.message.size() - 11, result.message.rfind(L" next time."));
    } else {
      EXPECT_EQ(L"Installation canceled.", result.message);
    }
    EXPECT_EQ(L"Install release cancelled.", testing::read_log_messages().back());
    EXPECT_FALSE(platform::path_exists(install_dir_));
    EXPECT_FALSE(staging_left());
    EXPECT_EQ(c.files_kept, downloads_folder_file_count());
    std::error_code error;
    // The temporary folder is emptied and remade, so a later case cannot continue from the part an
    // earlier case kept.
    fs::remove_all(platform::to_path(temp_archives_), error);
    ASSERT_TRUE(testing::make_directories(temp_archives_));
    if (c.stalling_extractor) {
      // The stalled extractor must end soon after the cancel; the real 7-Zip is then placed back
      // for the next case.
      EXPECT_TRUE(testing::process_ends_soon(testing::wait_for_pid_file(pid_file)));
      place_seven_zip(testing::seven_zip_program(), testing::seven_zip_placed_as_link());
    }
  }
}

// A download dropped after 300,000 bytes keeps its part, and the next run with the same release
// asks for the rest from byte 300,000.
TEST_F(InstallReleaseTest, InterruptedInstallIsContinuedByTheNextAndIsTheSame) {
  // The first attempt gets half the archive and fails; its part stays.
  const ReleaseInfo whole = publish(kEditorAtTop, L"ranged");
  // The file name, the URL's last segment, filters the server's noted requests to this archive.
  const std::string name = platform::wide_to_utf8(whole.url.substr(whole.url.rfind(L'/') + 1));
  ReleaseInfo dropping = whole;
  // Swaps "/ranged/" (8 characters) for the route that drops the connection after 300,000 bytes.
  dropping.url.replace(dropping.url.find(L"/ranged/"), 8, L"/ranged-drop/300000/");
  expect_failure_keeping_part(install(dropping));
  // The part is the same release's: the next attempt names the same file.
  ReleaseInfo same = whole;
  // The same version, digest and URL, so the second run finds the part the first one left.
  same.url = dropping.url;
  const ReleaseInstallResult result = install(same);
  // Retries are still cleared, so the drop ends this run too, but only after it asked to continue.
  ASSERT_FALSE(result.success);  // the drop again, but after continuing
  const std::vector<std::string> requests = testing::TestServer::shared().noted_requests(name);
  ASSERT_GE(requests.size(), 2u);
  // The last request asked for the rest from byte 300,000 rather than the whole archive.
  EXPECT_NE(std::string::npos, requests.back().find(" bytes=300000- ")) << requests.back();

  // Continued from a server that sends the rest: byte for byte the archive.
  installer_.retry_pauses = {std::chrono::milliseconds(1)};
  const ReleaseInstallResult finished = install(same);
  ASSERT_TRUE(finished.success) << platform::wide_to_utf8(finished.message);
  EXPECT_EQ(kEditorBytes, testing::read_file(finished.editor_exe_path));
  EXPECT_FALSE(temp_archives_left());
}

// A segmented download that keeps its ranges after a failed run and continues each of them in the
// next.
TEST_F(InstallReleaseTest, SegmentedInstallIsContinuedRangeByRangeByTheNextAndIsTheSame) {
  // The archive (over 600 KiB) comes in 4 ranges; every answer drops after
  // 50,000 bytes, and the first run may not retry.
  installer_.segment_threshold = std::uint64_t{128} * 1024;
  const ReleaseInfo whole = publish(kEditorAtTop, L"ranged");
  const std::string name = platform::wide_to_utf8(whole.url.substr(whole.url.rfind(L'/') + 1));
  ReleaseInfo dropping = whole;
  dropping.url.replace(dropping.url.find(L"/ranged/"), 8, L"/ranged-drop/50000/");
  expect_failure_keeping_part(install(dropping));
  // Requests up to here belong to the first run; the loop below checks only the later ones.
  const std::size_t first_run = testing::TestServer::shared().noted_requests(name).size();

  // The next run continues every range where it stopped (each with its
  // If-Range), retrying as often as the drops need.
  installer_.retry_pauses.assign(4, std::chrono::milliseconds(1));
  const ReleaseInstallResult finished = install(dropping);
  ASSERT_TRUE(finished.success) << platform::wide_to_utf8(finished.message);
  EXPECT_EQ(kEditorBytes, testing::read_file(finished.editor_exe_path));
  EXPECT_FALSE(temp_archives_left());
  const std::vector<std::string> requests = testing::TestServer::shared().noted_requests(name);
  ASSERT_GT(requests.size(), first_run);
  for (std::size_t index = first_run; index < requests.size(); ++index) {
    // A range of the part's ("bytes=<next>-<last>") with If-Range, never
    // the whole archive again.
    const std::string& line = requests[index];
    // Finds the dash after " bytes="; a digit after it shows a range with an end, as a request for
    // the whole archive's rest would have none.
    const std::size_t dash = line.find('-', line.find(" bytes="));
    ASSERT_NE(std::string::npos, dash) << line;
    EXPECT_TRUE(dash + 1 < line.size() && std::isdigit(static_cast<unsigned char>(line[dash + 1]))) << line;
    // A quoted value on the request line is taken as the If-Range validator.
    EXPECT_NE(std::string::npos, line.find(" \"")) << line;
  }
}

// The primary fails, the first mirror sends other bytes and fails the checksum, and the second
// mirror installs; with only the wrong mirror, the failure counts the servers and gives the last
// reason.
TEST_F(InstallReleaseTest, MirrorInstallsWhenThePrimaryFailsAndOtherBytesNeverDo) {
  const ReleaseInfo good = publish(kEditorAtTop);
  const ReleaseInfo other = publish({{"kestrune.editor.exe", "another editor"}});
  ReleaseInfo release = good;
  // A route that answers 404, so the primary fails at once.
  release.url = testing::TestServer::shared().http_origin() + L"/status/404";
  release.mirror_urls = {other.url, good.url};
  const ReleaseInstallResult result = install(release);
  ASSERT_TRUE(result.success) << platform::wide_to_utf8(result.message);
  EXPECT_EQ(kEditorBytes, testing::read_file(result.editor_exe_path));
  // The log shows the second mirror was tried, numbered among the two.
  EXPECT_NE(L"", testing::log_message_starting_with(testing::read_log_messages(),
                                                    L"Trying mirror 2 of 2: " + good.url));
  EXPECT_FALSE(temp_archives_left());

  install_dir_ = work_ / L"Games/other-bytes";
  // Only the mirror with other bytes, so no server gives the right archive.
  release.mirror_urls = {other.url};
  expect_failure(install(release),
                 L"Downloading the release archive failed on the primary server and 1 mirror. Last failure: "
                 L"SHA-256 mismatch for downloaded archive.");
  EXPECT_FALSE(platform::path_exists(install_dir_));
}

TEST_F(InstallReleaseTest, PartIsContinuedByAnotherMirrorInALaterRun) {
  // The same bytes under two names: the primary's and a mirror's.
  const ReleaseInfo whole = publish(kEditorAtTop, L"ranged");
  // The same bytes under a second name, read back from the copy publish_bytes wrote for the first
  // publish.
  const ReleaseInfo mirror = publish_bytes(testing::read_file(work_ / L"published.zip"), L"ranged");
  // Takes the URL by value and returns the copy with the route that drops after 100,000 bytes.
  const auto dropping = [](std::wstring url) {
    return url.replace(url.find(L"/ranged/"), 8, L"/ranged-drop/100000/");
  };
  // The first run gets 100,000 bytes from each and fails; the part stays.
  ReleaseInfo release = whole;
  release.url = dropping(whole.url);
  release.mirror_urls = {dropping(mirror.url)};
  const ReleaseInstallResult failed = install(release);
  EXPECT_EQ(
      L"Downloading the release archive failed on the primary server and 1 mirror. Last failure: "
      L"Failed while downloading release archive.",
      failed.message);
  // Two files: the part and its resume state.
  EXPECT_EQ(2u, downloads_folder_file_count());
  // The next run, with other mirrors, names the same part: the primary adds
  // 100,000 bytes, and a mirror that sends the rest continues from there.
  release.mirror_urls = {mirror.url};
  const ReleaseInstallResult finished = install(release);
  ASSERT_TRUE(finished.success) << platform::wide_to_utf8(finished.message);
  EXPECT_EQ(kEditorBytes, testing::read_file(finished.editor_exe_path));
  // Filters by the mirror's path followed by a space, so only requests for that file match.
  const std::vector<std::string> requests = testing::TestServer::shared().noted_requests(
      platform::wide_to_utf8(mirror.url.substr(mirror.url.find(L"/ranged/"))) + " ");
  ASSERT_FALSE(requests.empty());
  // The first run got 100,000 bytes from each source and the primary added 100,000 more, so the
  // mirror continues from 300,000.
  EXPECT_NE(std::string::npos, requests.back().find(" bytes=300000- ")) << requests.back();
  EXPECT_FALSE(temp_archives_left());
}

// A local zip is installed like a download; with no digest it installs only when the user allowed
// it, and a wrong digest fails either way.
TEST_F(InstallReleaseTest, LocalArchiveIsInstalledTheSameWayWithOrWithoutADigest) {
  const std::wstring archive = work_ / L"Downloads/kestrune-4.2.1-stable.zip";
  ASSERT_TRUE(testing::write_stored_zip(archive, kEditorAtTop));
  std::wstring error;
  const std::wstring digest = compute_file_sha256(archive, error);
  struct Case {
    const char* name;
    std::wstring sha256;
    bool unverified_allowed;
    bool success;
    std::wstring failure;
  };
  const std::vector<Case> cases = {
      {"right digest", digest, false, true, L""},
      {"no digest, as the user said", L"", true, true, L""},
      {"no digest, nothing said", L"", false, false, L"No SHA-256 was given for the archive."},
      {"wrong digest", std::wstring(64, L'0'), false, false,
       L"SHA-256 mismatch for the archive kestrune-4.2.1-stable.zip."},
      {"wrong digest, unverified allowed", std::wstring(64, L'0'), true, false,
       L"SHA-256 mismatch for the archive kestrune-4.2.1-stable.zip."},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::reset_activity_log();
    install_dir_ = work_ / (L"Games/from-file-" + std::to_wstring(index++));
    LocalArchive local;
    local.path = archive;
    local.version = L"4.2.1-stable";
    local.sha256 = c.sha256;
    local.install_unverified = c.unverified_allowed;
    // No progress callback; the result and the log are checked.
    const ReleaseInstallResult result = installer_.install_from_file(local, install_dir_, nullptr);
    if (c.success) {
      ASSERT_TRUE(result.success) << platform::wide_to_utf8(result.message);
      EXPECT_EQ(kEditorBytes, testing::read_file(result.editor_exe_path));
      EXPECT_EQ("4.2.1-stable", testing::read_file(platform::join_path(install_dir_, L"kestrune.version")));
      // Only an install checked against a digest is reported as verified.
      EXPECT_EQ(!c.sha256.empty(), result.verified);
      EXPECT_EQ(c.sha256.empty() ? L"Release installed successfully (not verified: no SHA-256 was given)."
                                 : L"Release installed successfully.",
                result.message);
      EXPECT_EQ(c.sha256.empty(),
                testing::log_has_message(testing::read_log_messages(),
                                         L"No SHA-256 was given: the archive is installed not "
                                         L"verified, as the user chose."));
    } else {
      expect_failure(result, c.failure);
    }
    EXPECT_FALSE(temp_archives_left());
    // Unlike a downloaded archive, the local source is never deleted.
    EXPECT_TRUE(platform::path_exists(archive));  // the user's file stays
  }
}

// The install step of the hub state, with the catalogue in a folder of its own.
class InstallAndRegisterTest : public InstallReleaseTest {
 protected:
  // APPDATA is redirected before HubState is made, so the catalogue is read from and saved under
  // the work folder; the empty check confirms that.
  void SetUp() override {
    InstallReleaseTest::SetUp();
    app_data_ = std::make_unique<testing::ScopedEnvironmentVariable>(L"APPDATA", work_ / L"AppData");
    state_ = std::make_unique<HubState>();
    ASSERT_TRUE(state_->engines.empty());
  }
  // Torn down in the reverse of SetUp: the state goes before APPDATA is restored.
  void TearDown() override {
    state_.reset();
    app_data_.reset();
    InstallReleaseTest::TearDown();
  }

  // The install road on this thread, as the command line runs it.
  bool install(const ReleaseInfo& release, std::wstring& error, ReleaseInstallProgressCallback progress) {
    const ReleaseInstallOutcome outcome =
        state_->install_and_register({release, std::nullopt, install_dir_}, std::move(progress), nullptr);
    error = outcome.error_text;
    return outcome.success;
  }

  std::unique_ptr<testing::ScopedEnvironmentVariable> app_data_;
  std::unique_ptr<HubState> state_;
};

TEST_F(InstallAndRegisterTest, RegistersTheEditorRefreshesAndReleasesTheCallback) {
  // The callback holds a copy of the token; a use count of 1 afterwards shows the install kept no
  // copy of the callback.
  auto token = std::make_shared<int>(0);
  int reports = 0;
  std::wstring error;
  const bool installed =
      install(publish(kEditorAtTop), error, [token, &reports](const ReleaseInstallProgress&) { ++reports; });
  ASSERT_TRUE(installed) << platform::wide_to_utf8(error);
  EXPECT_EQ(L"", error);
  EXPECT_EQ(1, token.use_count());  // every copy of the callback is gone
  EXPECT_GT(reports, 5);
  ASSERT_EQ(1u, state_->engines.size());
  const EngineEntry& engine = state_->engines[0];
  EXPECT_EQ(platform::join_path(install_dir_, L"kestrune.editor.exe"), engine.editor_exe_path);
  EXPECT_TRUE(engine.available);
  EXPECT_EQ(L"4.2.1-stable", engine.engine_version.text);  // read back from the marker
  // A fresh HubState reads the saved catalogue and finds the one engine.
  EXPECT_EQ(1u, HubState().engines.size());                // saved
}

TEST_F(InstallAndRegisterTest, FailedInstallPassesItsMessageOn) {
  ReleaseInfo release = publish(kEditorAtTop);
  // A digest of all 'f' that does not match the bytes.
  release.sha256 = std::wstring(64, L'f');
  std::wstring error;
  EXPECT_FALSE(install(release, error, nullptr));
  EXPECT_EQ(L"SHA-256 mismatch for downloaded archive.", error);
  // A failed install registers nothing.
  EXPECT_TRUE(state_->engines.empty());
}

TEST_F(InstallAndRegisterTest, ProgressReceiverThatThrowsEndsTheInstallNotTheThread) {
  std::wstring error;
  // The callback throws at the checksum report; the install turns this into a failure result
  // instead of letting it leave the call.
  EXPECT_FALSE(install(publish(kEditorAtTop), error, [](const ReleaseInstallProgress& progress) {
    if (progress.status_text == L"Verifying archive checksum...") {
      throw std::runtime_error("receiver failed");
    }
  }));
  EXPECT_EQ(L"The installation stopped because of an unexpected error.", error);
  const std::vector<std::wstring> log = testing::read_log_messages();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(L"Install release failed: " + error, log.back());
  // The temporary archive was removed even though the exception ended the install.
  EXPECT_FALSE(temp_archives_left());  // removed while the error unwound
  EXPECT_TRUE(state_->engines.empty());
}

TEST_F(InstallAndRegisterTest, FolderRegisteredBeforeIsNotRegisteredTwiceAndTheInstallIsUndone) {
  // An earlier install there, registered, then deleted by hand.
  const std::wstring editor = platform::join_path(install_dir_, L"kestrune.editor.exe");
  ASSERT_TRUE(testing::write_file(editor, "old editor"));
  std::wstring error;
  ASSERT_TRUE(state_->register_engine(editor, error)) << platform::wide_to_utf8(error);
  std::filesystem::remove(platform::to_path(editor));
  state_->refresh_catalogue();
  ASSERT_FALSE(state_->engines[0].available);

  // The install succeeds on disk, but the folder is already registered, so the install is undone
  // and refused.
  EXPECT_FALSE(install(publish(kEditorAtTop), error, nullptr));
  EXPECT_EQ(L"Engine is already registered. The install was undone.", error);
  EXPECT_FALSE(platform::path_exists(editor));  // installed on disk, then taken back
  ASSERT_EQ(1u, state_->engines.size());
  // The refusal came before any refresh, so the old entry still reads unavailable.
  EXPECT_FALSE(state_->engines[0].available);  // no refresh ran
}

}  // namespace
}  // namespace kst
