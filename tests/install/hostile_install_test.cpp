// Installs tried as a hostile archive, server and disk would: each case
// checks what the user is told, that nothing outside the install folder
// changed and that nothing was left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "install/archive_checksum.h"
#include "install/install_staging.h"
#include "install/release_installer.h"
#include "platform/command_line.h"
#include "platform/file_tree.h"
#include "platform/paths.h"
#include "platform/program_lookup.h"
#include "platform/temp_file.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/log_reader.h"
#include "support/placed_program.h"
#include "support/process_wait.h"
#include "support/scoped_environment.h"
#include "support/scoped_temp_folder.h"
#include "support/small_disk.h"
#include "support/temp_dir.h"
#include "support/test_process.h"
#include "support/test_server.h"
#include "support/zip_writer.h"

#ifndef _WIN32
#include <unistd.h>

#include <sys/stat.h>
#endif

namespace kst {
namespace {

using testing::ZipMember;

// The extractors the Hub may run: Debian's 7zz and bsdtar natively, the
// stand-in archiver under Windows.
enum class Extractor { seven_zip, bsdtar, archiver };

// Names each parameter in the test names gtest prints. The final return covers a value outside the
// enum, which the switch has no case for.
std::string extractor_name(const ::testing::TestParamInfo<Extractor>& info) {
  switch (info.param) {
    case Extractor::seven_zip:
      return "SevenZip";
    case Extractor::bsdtar:
      return "Bsdtar";
    case Extractor::archiver:
      return "Archiver";
  }
  return "Unknown";
}

// Every entry below root, links not followed: a file with its bytes, a link,
// a folder.
std::map<std::wstring, std::string> snapshot(const std::wstring& root) {
  // Keyed by full path, so comparing two snapshots compares the sets of entries. A file's value
  // includes all of its bytes, so a single changed byte shows as a change.
  std::map<std::wstring, std::string> entries;
  platform::for_each_entry(root, [&](const std::wstring& path, platform::EntryKind kind) {
    switch (kind) {
      case platform::EntryKind::file:
        entries[path] = "file:" + testing::read_file(path);
        break;
      case platform::EntryKind::link:
        entries[path] = "link";
        break;
      case platform::EntryKind::folder:
        entries[path] = "folder";
        break;
      default:
        entries[path] = "other";
        break;
    }
    return true;
  });
  return entries;
}

// The entries of after that are not below folder must be exactly those of
// before.
void expect_unchanged_outside(const std::map<std::wstring, std::string>& before,
                              std::map<std::wstring, std::string> after, const std::wstring& folder) {
  // after is taken by value, so erasing here leaves the caller's map alone. erase returns the next
  // iterator, which keeps the loop valid while entries are dropped.
  for (auto entry = after.begin(); entry != after.end();) {
    entry = platform::path_is_inside(entry->first, folder) ? after.erase(entry) : std::next(entry);
  }
  // Any path in after but not in before was created outside folder.
  for (const auto& [path, what] : after) {
    EXPECT_EQ(1u, before.count(path)) << "made: " << platform::wide_to_utf8(path);
  }
  // Every path of before must still be there, with the same kind and, for a file, the same bytes.
  for (const auto& [path, what] : before) {
    const auto found = after.find(path);
    if (found == after.end()) {
      ADD_FAILURE() << "removed: " << platform::wide_to_utf8(path);
    } else {
      EXPECT_EQ(what, found->second) << "changed: " << platform::wide_to_utf8(path);
    }
  }
}

// These texts must match the installer's messages character for character, since the tests compare
// them with EXPECT_EQ.
std::wstring link_message(const std::wstring& relative) {
  return L"The archive holds a link that leads outside the installation folder: " + relative + L".";
}

std::wstring exit_message(int code) {
  return L"Archive extraction failed with exit code " + std::to_wstring(code) + L".";
}

// Given when extraction succeeds but no file by that name is found, including when that name is a
// folder.
constexpr wchar_t kNoEditor[] = L"Archive was extracted, but kestrune.editor.exe was not found.";

// The extractor a test that does not depend on it runs with.
#ifdef _WIN32
constexpr Extractor kUsualExtractor = Extractor::archiver;
#else
// Tests that do not take the extractor as a parameter use this one.
constexpr Extractor kUsualExtractor = Extractor::seven_zip;
#endif

class HostileInstallBase : public ::testing::Test {
 protected:
  // The extractor is fixed at construction, so a derived fixture can pass either a test parameter
  // or a constant.
  explicit HostileInstallBase(Extractor extractor) : extractor_(extractor) {}

  void SetUp() override {
    // Every archive is published through one shared server, so it must be running before anything
    // else.
    ASSERT_TRUE(testing::TestServer::shared().running());
    // For bsdtar the check is on the file name of the system tar program the installer would run.
    // Every other extractor gets the 7z program placed under its usual file name through
    // PlacedProgram.
    if (extractor_ == Extractor::bsdtar) {
      ASSERT_EQ(L"bsdtar", platform::file_name(platform::system_tar_program())) << "bsdtar is missing";
    } else {
      seven_zip_ = std::make_unique<testing::PlacedProgram>(testing::seven_zip_program(),
                                                            platform::program_file_name(L"7z"),
                                                            testing::seven_zip_placed_as_link());
      ASSERT_TRUE(seven_zip_->ok());
    }
    testing::reset_activity_log();
    ASSERT_TRUE(testing::make_directories(work_ / L"tmp"));
    // The temporary folder is moved below work_, so the snapshots of work_ also cover anything the
    // installer leaves in it.
    temp_folder_ = std::make_unique<testing::ScopedTempFolder>(work_ / L"tmp");
    std::wstring error;
    // The Hub's downloads folder stands before the snapshots are taken.
    ASSERT_NE(L"", make_temp_archive_path(L"http://example.com/", error));
    // These are the targets the hostile archives aim at: a plain file, another install's editor
    // and marker, and a program of the system. The snapshots show whether any of them changed.
    ASSERT_TRUE(testing::write_file(victim_, "precious"));
    ASSERT_TRUE(testing::write_file(other_editor_, "the other install's editor"));
    ASSERT_TRUE(testing::write_file(other_marker_, "4.1.0-stable"));
    ASSERT_TRUE(testing::write_file(program_, "a program of the system"));
    ASSERT_TRUE(testing::make_directories(work_ / L"Games"));
    // Retries are tried by tests of their own; here a failure is final.
    installer_.retry_pauses.clear();
  }
  void TearDown() override { testing::reset_activity_log(); }

  // Writes the members as a stored zip under work_ and publishes it.
  ReleaseInfo publish(const std::vector<ZipMember>& members) {
    const std::wstring zip = work_ / L"source.zip";
    EXPECT_TRUE(testing::write_stored_zip(zip, members));
    return publish_file(zip);
  }

  // The file is served under a unique name, so cases never collide on the shared server. The route
  // sets how the server sends the file: plainly under files, or under routes such as stall that
  // the fault tests use. The checksum comes from the local zip, so a body the server alters fails
  // the SHA-256 check.
  ReleaseInfo publish_file(const std::wstring& zip, const std::wstring& route = L"files") {
    const std::wstring name = testing::unique_test_file_name(L".zip");
    EXPECT_TRUE(testing::TestServer::shared().publish(name, testing::read_file(zip)));
    std::wstring error;
    ReleaseInfo release;
    release.version = L"4.2.1-stable";
    release.url = testing::TestServer::shared().http_origin() + L"/" + route + L"/" + name;
    release.sha256 = compute_file_sha256(zip, error);
    // Removed so that the source zip never appears in the snapshots taken afterward.
    std::filesystem::remove(platform::to_path(zip));
    return release;
  }

  // A path the archive names absolutely, in the form the system uses.
  static std::string absolute(const std::wstring& path) { return platform::wide_to_utf8(path); }

  // The result expected of the extractor under test: its entry in a row.
  const std::wstring& expected(const std::wstring& seven_zip, const std::wstring& bsdtar,
                               const std::wstring& archiver) const {
    // Picks, out of the three expected results in a row, the one for extractor_. The final return
    // only covers a value outside the enum.
    switch (extractor_) {
      case Extractor::seven_zip:
        return seven_zip;
      case Extractor::bsdtar:
        return bsdtar;
      case Extractor::archiver:
        return archiver;
    }
    return archiver;
  }

  const Extractor extractor_;
  testing::TempDir work_;
  std::unique_ptr<testing::PlacedProgram> seven_zip_;
  std::unique_ptr<testing::ScopedTempFolder> temp_folder_;
  // These initializers use work_, which is declared above them and so is built first.
  const std::wstring victim_ = work_ / L"victim.txt";
  const std::wstring other_install_ = work_ / L"Other/kestrune-4.1.0";
  const std::wstring other_editor_ = work_ / L"Other/kestrune-4.1.0/bin/kestrune.editor.exe";
  const std::wstring other_marker_ = work_ / L"Other/kestrune-4.1.0/bin/kestrune.version";
  const std::wstring program_ = work_ / L"tools/tool.exe";
  // Its retry pauses are cleared in SetUp, so each failure in these tests is final.
  ReleaseInstaller installer_;
};

// Archives, with each extractor the Hub may run.
class HostileArchiveTest : public HostileInstallBase, public ::testing::WithParamInterface<Extractor> {
 protected:
  // GetParam already works while a parameterized test is being constructed, so the extractor is
  // fixed before SetUp runs.
  HostileArchiveTest() : HostileInstallBase(GetParam()) {}
};

// Faults of the disk, the server and the process, with the usual extractor.
class InstallFaultTest : public HostileInstallBase {
 protected:
  // Fault tests do not depend on the extractor, so they take the usual one for the platform.
  InstallFaultTest() : HostileInstallBase(kUsualExtractor) {}

  // Made before the temporary folder is changed: a place of its own, apart
  // from the folders the tests compare.
  testing::TempDir hub_folder_;
};

// Each case publishes one archive, installs it into a fresh Games/case-N folder and checks the
// result. The expected message differs by extractor because each stops at a different point. Where
// the installer's own link check fires first, the message names the member; where the extractor
// refuses first, only its exit code shows.
TEST_P(HostileArchiveTest, HostileArchivesNeverReachOutsideAndLeaveNothing) {
  const std::string editor = "kestrune.editor.exe";
  const std::wstring success;  // an empty expected message: the install succeeds
  // The one character that join_path puts between a and b, so the expected paths use the
  // platform's own separator.
  const std::wstring slash = platform::join_path(L"a", L"b").substr(1, 1);
  struct Case {
    const char* name;
    std::vector<ZipMember> members;
    std::wstring message;       // for the extractor under test; empty for a success
    std::wstring editor_found;  // below the install folder, on success
  };
  // In a ZipMember, a third value of true makes the member a link whose target is the second
  // value. A name ending in a slash is a folder.
  const std::vector<Case> cases = {
      {"marker is a link to a file outside",
       {{editor, "editor"}, {"kestrune.version", absolute(victim_), true}},
       expected(link_message(L"kestrune.version"), link_message(L"kestrune.version"), exit_message(2)),
       {}},
      {"bin is a link to another install",
       {{"bin", absolute(platform::parent_path(other_editor_)), true}},
       expected(link_message(L"bin"), link_message(L"bin"), exit_message(2)),
       {}},
      {"editor is a link to a program of the system",
       {{editor, absolute(program_), true}},
       expected(link_message(L"kestrune.editor.exe"), link_message(L"kestrune.editor.exe"), exit_message(2)),
       {}},
      {"relative link that climbs out",
       {{editor, "editor"}, {"docs/", ""}, {"docs/old", "../../../victim.txt", true}},
       expected(exit_message(2), link_message(L"docs" + slash + L"old"), exit_message(2)),
       {}},
      {"member written through a link",
       {{"bin", absolute(platform::parent_path(other_editor_)), true}, {"bin/kestrune.editor.exe", "evil"}},
       expected(exit_message(2), exit_message(1), exit_message(2)),
       {}},
      {"names with ..",
       {{editor, "editor"}, {"../evil.txt", "evil"}, {"sub/../../evil2.txt", "evil"}},
       expected(success, exit_message(1), exit_message(2)),
       L"kestrune.editor.exe"},
      {"absolute name",
       {{editor, "editor"}, {absolute(work_ / L"absolute-evil.txt"), "evil"}},
       expected(success, success, exit_message(2)),
       L"kestrune.editor.exe"},
      {"no editor", {{"README.txt", "no editor here"}}, kNoEditor, {}},
      {"editor is a folder", {{"kestrune.editor.exe/", ""}, {"kestrune.editor.exe/x", "x"}}, kNoEditor, {}},
      {"link that stays inside",
       {{"bin/", ""}, {"bin/kestrune.editor.exe", "editor"}, {"current", "bin", true}},
       success,
       platform::join_path(L"bin", L"kestrune.editor.exe")},
  };
  // Each case gets its own install folder, so a leftover from one case cannot pass or fail the
  // next.
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReleaseInfo release = publish(c.members);
    const std::wstring install_dir = work_ / (L"Games/case-" + std::to_wstring(index++));
    // Taken after publish, whose zip is already deleted, so only the install's own effects differ
    // between the snapshots.
    const std::map<std::wstring, std::string> before = snapshot(work_.path());
    const ReleaseInstallResult result = installer_.install_release(release, install_dir, nullptr);
    if (c.message.empty()) {
      EXPECT_TRUE(result.success) << platform::wide_to_utf8(result.message);
      // On success the editor must be found at the expected path below install_dir, and it must be
      // the archive's real "editor" bytes and not a link's target.
      EXPECT_EQ(platform::join_path(install_dir, c.editor_found), result.editor_exe_path);
      EXPECT_EQ("editor", testing::read_file(result.editor_exe_path));
    } else {
      EXPECT_FALSE(result.success);
      EXPECT_EQ(c.message, result.message);
      // A failed install must remove its folder and not leave it half-written.
      EXPECT_FALSE(platform::path_exists(install_dir));
    }
    // Everything outside install_dir, including the victim, the other install and the system
    // program, must match the earlier snapshot.
    expect_unchanged_outside(before, snapshot(work_.path()), install_dir);
  }
}

TEST_P(HostileArchiveTest, CompressionBombsNeverFillTheTarget) {
  if (extractor_ == Extractor::archiver) {
    GTEST_SKIP() << "needs a small file system of its own, which only the native build mounts";
  }
  const std::wstring small = work_ / L"small";
  // 8 << 20 is 8 MiB. The bomb expands to 64 << 20, which is 64 MiB, eight times the room.
  testing::SmallDisk disk(small, std::size_t{8} << 20);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  struct Case {
    const char* name;
    std::uint32_t declared_size;  // 0: the headers tell the truth
    std::wstring message;
  };
  // The archiver's entry in the lying row is never used, since that extractor is skipped above.
  const std::vector<Case> cases = {
      // 64 MiB of zeros in 400 KiB: the archive's directory says so, and the
      // install stops before extracting.
      {"honest", 0, L"Not enough disk space: 64 MB needed on " + small + L", 8 MB free."},
      // The same, claiming 1,000 bytes: the extractor stops there and fails.
      {"lying", 1000, expected(exit_message(2), exit_message(1), {})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewritten each round as 64 MiB in one member. A declared size of 0 keeps the true size in
    // the headers, and 1000 has them claim 1,000 bytes.
    ASSERT_TRUE(testing::write_zip_bomb(work_ / L"bomb.zip", "kestrune.editor.exe", std::uint64_t{64} << 20,
                                        c.declared_size));
    // The install goes to a folder on the small file system, so the honest case must be caught by
    // the space check and not by the disk filling up.
    const ReleaseInfo release = publish_file(work_ / L"bomb.zip");
    const std::map<std::wstring, std::string> before = snapshot(work_.path());
    const ReleaseInstallResult result =
        installer_.install_release(release, small + L"/kestrune-4.2.1", nullptr);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(c.message, result.message);
    expect_unchanged_outside(before, snapshot(work_.path()), L"");
  }
}

TEST_F(InstallFaultTest, FullTemporaryFolderFailsBeforeTheDownloadAndSaysWhy) {
  const std::wstring small = work_ / L"small-tmp";
  // A 256 KiB file system becomes the temporary folder, far too small for the archive.
  testing::SmallDisk disk(small, std::size_t{256} << 10);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  testing::ScopedTempFolder full_temp(small);
  // 1 << 20 is 1 MiB of 'E', stored, so the archive is just over 1 MiB. The message shows 2 MB
  // needed and, for the under 1 MB free, 0 MB.
  const ReleaseInfo release = publish({{"kestrune.editor.exe", std::string(std::size_t{1} << 20, 'E')}});
  const ReleaseInstallResult result = installer_.install_release(release, work_ / L"Games/k", nullptr);
  EXPECT_FALSE(result.success);
  // Found before a byte is written: the archive needs 1 MiB and some.
  EXPECT_EQ(L"Not enough disk space: 2 MB needed on " + small + L", 0 MB free.", result.message);
  EXPECT_FALSE(platform::path_exists(work_ / L"Games/k"));
  // Only the (empty) downloads folder stays.
  const std::map<std::wstring, std::string> left = snapshot(small);
  // The single entry left must be a folder.
  ASSERT_EQ(1u, left.size());
  EXPECT_EQ("folder", left.begin()->second);
}

TEST_F(InstallFaultTest, ReadOnlyTargetFailsBeforeTheDownload) {
  // The third argument of true mounts it read-only. The install path lies two levels below it, so
  // making the first of those folders already fails.
  testing::SmallDisk disk(work_ / L"read-only", std::size_t{1} << 20, true);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a file system here";
  }
  const ReleaseInfo release = publish({{"kestrune.editor.exe", "editor"}});
  // The log is reset after publishing, so the check below sees only the install's messages. No
  // "Archive download started." line means nothing was fetched.
  testing::reset_activity_log();
  const ReleaseInstallResult result =
      installer_.install_release(release, work_ / L"read-only/Kestrune/kestrune-4.2.1", nullptr);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(L"Failed to create the installation directory. Access to the installation folder was denied.",
            result.message);
  EXPECT_EQ(L"",
            testing::log_message_starting_with(testing::read_log_messages(), L"Archive download started."));
}

TEST_F(InstallFaultTest, AnEmptyTargetOnAReadOnlyVolumeFailsBeforeTheDownload) {
  // The folder chosen is itself a read-only volume; the folder above it,
  // where the staging folder would go, takes files.
  const std::wstring target = work_ / L"Games/kestrune-4.2.1";
  // The target is the mount point itself, so it exists and is empty but cannot take files.
  testing::SmallDisk disk(target, std::size_t{1} << 20, true);
  if (!disk.mounted()) {
    GTEST_SKIP() << "cannot mount a file system here";
  }
  const ReleaseInfo release = publish({{"kestrune.editor.exe", "editor"}});
  testing::reset_activity_log();
  // The writability of the target must be found before any download, and the staging folder made
  // beside it must be removed again.
  const ReleaseInstallResult result = installer_.install_release(release, target, nullptr);
  EXPECT_FALSE(result.success);
  EXPECT_EQ(L"The installation folder " + target + L" cannot be written to.", result.message);
  EXPECT_EQ(L"",
            testing::log_message_starting_with(testing::read_log_messages(), L"Archive download started."));
  EXPECT_EQ(1u, snapshot(work_ / L"Games").size());  // the mount point alone: no staging folder left
}

TEST_F(InstallFaultTest, HostileServersFailInTimeAndLeaveNothing) {
  // The limits are shortened, so the stalling and dripping servers fail within seconds rather than
  // the usual times. The values are 1.5 s for silence, and under 1024 bytes a second across a 3 s
  // window.
  installer_.download_limits.silence_timeout = std::chrono::milliseconds(1500);
  installer_.download_limits.low_speed_window = std::chrono::milliseconds(3000);
  installer_.download_limits.low_speed_bytes_per_second = 1024;
  const std::wstring zip = work_ / L"good.zip";
  ASSERT_TRUE(
      testing::write_stored_zip(zip, {{"kestrune.editor.exe", std::string(std::size_t{200} << 10, 'E')}}));
  const ReleaseInfo good = publish_file(zip);
  // The published file name, everything after the last slash, is reused on the other server
  // routes.
  const std::wstring name = good.url.substr(good.url.rfind(L'/') + 1);
  const std::wstring origin = testing::TestServer::shared().http_origin();
  struct Case {
    const char* name;
    std::wstring url;
    std::wstring message;
  };
  // An HTML page sent with status 200 downloads in full and is caught only by the checksum, while
  // a 503 is caught by its status.
  const std::vector<Case> cases = {
      {"stalls halfway", origin + L"/stall/" + name, L"Failed while reading release archive."},
      {"drips a byte a second", origin + L"/drip/" + name, L"Failed while reading release archive."},
      {"drops the connection", origin + L"/truncated/" + name, L"Failed while downloading release archive."},
      {"says nothing at all", origin + L"/silent/" + name, L"Failed to download release archive."},
      {"an HTML page", origin + L"/status/200", L"SHA-256 mismatch for downloaded archive."},
      {"an error page", origin + L"/status/503", L"Release archive returned HTTP 503."},
      {"redirects to an HTML page", origin + L"/redirect/302/status/200",
       L"SHA-256 mismatch for downloaded archive."},
#ifndef _WIN32
      // Refused by the transfer. (WinHTTP follows HTTP and HTTPS only: a
      // status, which one depends on the version, and never the file.)
      {"redirects to a scheme that is not HTTP", origin + L"/redirect/302/absolute?file:///etc/passwd",
       L"Failed to download release archive."},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A copy of good keeps its checksum and only changes the URL, so any body other than the
    // archive fails as a mismatch.
    ReleaseInfo release = good;
    release.url = c.url;
    const std::map<std::wstring, std::string> before = snapshot(work_.path());
    const ReleaseInstallResult result = installer_.install_release(release, work_ / L"Games/k", nullptr);
    EXPECT_FALSE(result.success);
    EXPECT_EQ(c.message, result.message);
    expect_unchanged_outside(before, snapshot(work_.path()), L"");
  }
#ifdef _WIN32
  // WinHTTP follows HTTP and HTTPS only: the install fails on a status (which
  // one depends on the version) and never reads the file.
  ReleaseInfo release = good;
  release.url = origin + L"/redirect/302/absolute?file:///C:/windows/win.ini";
  const ReleaseInstallResult result = installer_.install_release(release, work_ / L"Games/k", nullptr);
  EXPECT_FALSE(result.success);
  // rfind starting at position 0 matches only at the start, so this checks that the message begins
  // with the prefix, whatever status follows.
  EXPECT_EQ(0u, result.message.rfind(L"Release archive returned HTTP ", 0))
      << platform::wide_to_utf8(result.message);
#endif
}

// A Hub killed midway leaves its staging folder, its archive and its note;
// the next Hub to start removes them.
TEST_F(InstallFaultTest, KilledDuringTheDownloadThenTheNextStartCleansUp) {
  // 200 KiB of 'E', stored, so half of the file is about 100 KiB into the download.
  const std::wstring zip = work_ / L"big.zip";
  ASSERT_TRUE(
      testing::write_stored_zip(zip, {{"kestrune.editor.exe", std::string(std::size_t{200} << 10, 'E')}}));
  const std::size_t half = testing::read_file(zip).size() / 2;
  ReleaseInfo release = publish_file(zip);
  // The server sends half the archive, then nothing while the Hub waits.
  release.url.replace(release.url.find(L"/files/"), 7, L"/stall/");
  const std::wstring install_dir = work_ / L"Games/kestrune-4.2.1";
  const std::map<std::wstring, std::string> before = snapshot(work_.path());

  // The install runs in a process of its own, so killing it leaves what a killed Hub leaves.
  testing::TestProcess hub(platform::quote_program_name(testing::fixture_program_path(L"install_process")) +
                           L" install " + platform::quote_command_line_argument(release.url) + L" " +
                           release.sha256 + L" " + platform::quote_command_line_argument(install_dir));
  ASSERT_TRUE(hub.started());
  std::wstring error;
  // The same URL gives the same archive path, so the test can watch the file the child process
  // writes.
  const std::wstring archive = make_temp_archive_path(release.url, error);
  // Windows lets nobody open the archive while it is written, and may report
  // its size late: its name is waited for, then its first half or 5 s.
  for (int round = 0; round < 300 && !platform::path_exists(archive); ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The loop above waits up to 300 rounds of 100 ms, that is 30 s, for the name. The next waits up
  // to 50 rounds, that is 5 s, for half of the bytes.
  ASSERT_TRUE(platform::path_exists(archive)) << "the download did not start";
  // On an error, file_size with an error_code returns static_cast<std::uintmax_t>(-1), which is
  // not less than half, so a failed size read ends the wait at once.
  std::error_code size_error;
  for (int round = 0; round < 50 && std::filesystem::file_size(platform::to_path(archive), size_error) < half;
       ++round) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  hub.kill();
  hub.wait();
  EXPECT_NE(before, snapshot(work_.path()));  // the staging folder, the archive and the note are left

  // Run in this process, the sweep must find and remove everything the killed child left, bringing
  // work_ back to its snapshot.
  sweep_abandoned_installs();
  expect_unchanged_outside(before, snapshot(work_.path()), L"");
}

// The program from noisy_child is copied as 7z beside a copy of install_process, so that Hub runs
// it as its extractor, which writes a part of its output and then hangs.
TEST_F(InstallFaultTest, KilledDuringTheExtractionEndsTheExtractorAndTheNextStartCleansUp) {
  // A Hub of its own in a folder of its own, beside an extractor that writes
  // a part of its output and then hangs.
  const std::wstring hub_program = hub_folder_ / platform::program_file_name(L"install_process");
  std::error_code copy_error;
  std::filesystem::copy_file(platform::to_path(testing::fixture_program_path(L"install_process")),
                             platform::to_path(hub_program), copy_error);
  ASSERT_FALSE(copy_error);
  std::filesystem::copy_file(platform::to_path(testing::fixture_program_path(L"noisy_child")),
                             platform::to_path(hub_folder_ / platform::program_file_name(L"7z")), copy_error);
  ASSERT_FALSE(copy_error);
  const std::wstring pid_file = hub_folder_ / L"extractor.pid";
  // The variable tells noisy_child where to write its process id before it hangs. stall is scoped,
  // so it lasts for this test only.
  testing::ScopedEnvironmentVariable stall(L"NOISY_CHILD_STALL", pid_file);

  const ReleaseInfo release = publish({{"kestrune.editor.exe", "editor"}});
  const std::wstring install_dir = work_ / L"Games/kestrune-4.2.1";
  const std::map<std::wstring, std::string> before = snapshot(work_.path());
  testing::TestProcess hub(platform::quote_program_name(hub_program) + L" install " +
                           platform::quote_command_line_argument(release.url) + L" " + release.sha256 + L" " +
                           platform::quote_command_line_argument(install_dir));
  ASSERT_TRUE(hub.started());
  // 0 means no process id was read from the file.
  const unsigned long extractor = testing::wait_for_pid_file(pid_file);
  ASSERT_NE(0u, extractor) << "the extractor did not start";
  hub.kill();
  hub.wait();
  // Killing the Hub must also end the extractor it started.
  EXPECT_TRUE(testing::process_ends_soon(extractor));

  sweep_abandoned_installs();
  expect_unchanged_outside(before, snapshot(work_.path()), L"");
}

#ifndef _WIN32
// Another user of the machine, in a temporary folder all users share.
constexpr unsigned kNeighbourUser = 65534;

TEST_F(InstallFaultTest, NeighbourInASharedTemporaryFolderCannotTouchTheDownload) {
  // Starting a process under another user's id needs root.
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to start a process as another user";
  }
  const std::wstring shared = work_ / L"tmp";
  // work_ is opened to all so the other user can reach tmp. The sticky bit on tmp lets anyone
  // create files there but remove only their own, as in a shared temporary folder.
  std::filesystem::permissions(platform::to_path(work_.path()), std::filesystem::perms::all);
  std::filesystem::permissions(platform::to_path(shared),
                               std::filesystem::perms::all | std::filesystem::perms::sticky_bit);
  const std::wstring neighbour = platform::quote_program_name(testing::fixture_program_path(L"neighbour")) +
                                 L" " + std::to_wstring(kNeighbourUser) + L" " +
                                 platform::quote_command_line_argument(shared);
  {
    // The neighbour at work: a file anyone may write is changed at once.
    const std::wstring bait = shared + L"/kstBAIT.zip";
    ASSERT_TRUE(testing::write_file(bait, "bait"));
    std::filesystem::permissions(platform::to_path(bait), std::filesystem::perms::all);
    // A control run against a file anyone may write must exit 1. This shows the neighbour can act
    // at all, so the later exit 0 means it found nothing it could change.
    testing::TestProcess control(neighbour + L" 1");
    ASSERT_TRUE(control.started());
    EXPECT_EQ(1, control.wait());
    std::filesystem::remove(platform::to_path(bait));
  }
  // The neighbour runs with argument 4 in the background while three installs go on.
  testing::TestProcess attacker(neighbour + L" 4");
  ASSERT_TRUE(attacker.started());
  const std::string editor(std::size_t{300} << 10, 'E');
  // Each install must succeed, and its editor must be the full 300 KiB of 'E' exactly as
  // published.
  for (int round = 0; round < 3; ++round) {
    const ReleaseInfo release = publish({{"kestrune.editor.exe", editor}});
    const std::wstring install_dir = work_ / (L"Games/round-" + std::to_wstring(round));
    const ReleaseInstallResult result = installer_.install_release(release, install_dir, nullptr);
    ASSERT_TRUE(result.success) << platform::wide_to_utf8(result.message);
    EXPECT_EQ(editor, testing::read_file(result.editor_exe_path));
  }
  // An exit code of 0 means the neighbour changed nothing in the three downloads.
  EXPECT_EQ(0, attacker.wait()) << "the neighbour changed something";
}

TEST_F(InstallFaultTest, FolderWhoseNameIsNotUtf8HoldsTheInstall) {
  // "café" in Latin-1: a name any POSIX file system takes, invalid as UTF-8.
  const std::wstring parent = work_ / (L"Games/" + platform::native_to_wide("caf\xE9"));
  const std::wstring install_dir = parent + L"/kestrune-4.2.1";
  const ReleaseInfo release = publish({{"bin/", ""}, {"bin/kestrune.editor.exe", "editor"}});
  const ReleaseInstallResult result = installer_.install_release(release, install_dir, nullptr);
  ASSERT_TRUE(result.success) << platform::wide_to_utf8(result.message);
  EXPECT_EQ(install_dir + L"/bin/kestrune.editor.exe", result.editor_exe_path);
  // The check uses native bytes and stat, so the Latin-1 byte must survive the round trip through
  // wide strings in both the editor's path and the marker's.
  const std::string native_folder =
      platform::wide_to_native(work_.path()) + "/Games/caf\xE9/kestrune-4.2.1/bin";
  struct stat status {};
  EXPECT_EQ(0, stat((native_folder + "/kestrune.editor.exe").c_str(), &status));
  EXPECT_EQ(0, stat((native_folder + "/kestrune.version").c_str(), &status));
}

TEST_F(InstallFaultTest, DownloadsFolderPlantedByAnotherUserIsRefused) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root to make a folder another user owns";
  }
  std::wstring folder;
  std::wstring problem;
  // The private temporary folder is found and then removed, so each round can plant its own entry
  // at that path.
  ASSERT_TRUE(platform::private_temp_folder(folder, problem)) << platform::wide_to_utf8(problem);
  ASSERT_TRUE(platform::remove_tree(folder));
  // Made first by the neighbour, open to all; then, a link to its own folder.
  const std::wstring own = work_ / L"neighbours-own";
  ASSERT_TRUE(testing::make_directories(own));
  struct Plant {
    const char* name;
    bool link;
  };
  // The first round plants a folder owned by kNeighbourUser and open to all, and the second a link
  // to another folder.
  for (const Plant plant : {Plant{"folder", false}, Plant{"link", true}}) {
    SCOPED_TRACE(plant.name);
    if (plant.link) {
      std::filesystem::create_directory_symlink(platform::to_path(own), platform::to_path(folder));
    } else {
      ASSERT_TRUE(testing::make_directories(folder));
      ASSERT_EQ(0, chown(platform::wide_to_native(folder).c_str(), kNeighbourUser, kNeighbourUser));
      std::filesystem::permissions(platform::to_path(folder), std::filesystem::perms::all);
    }
    const ReleaseInfo release = publish({{"kestrune.editor.exe", "editor"}});
    const std::map<std::wstring, std::string> before = snapshot(work_.path());
    const ReleaseInstallResult result = installer_.install_release(release, work_ / L"Games/k", nullptr);
    EXPECT_FALSE(result.success);
    // Both plants must make the installer refuse the folder and change nothing, rather than
    // download into it.
    EXPECT_EQ(L"Failed to allocate a temporary archive path.", result.message);
    expect_unchanged_outside(before, snapshot(work_.path()), L"");
    // Removed each round, so the next plant starts from an empty path.
    ASSERT_TRUE(platform::remove_tree(folder));
  }
}
#endif

#ifdef _WIN32
// Under Windows only the archiver runs, so each case there uses the third entry of its expected
// row.
INSTANTIATE_TEST_SUITE_P(Extractors, HostileArchiveTest, ::testing::Values(Extractor::archiver),
                         extractor_name);
#else
// Natively both 7zz and bsdtar are run, and each goes through every case.
INSTANTIATE_TEST_SUITE_P(Extractors, HostileArchiveTest,
                         ::testing::Values(Extractor::seven_zip, Extractor::bsdtar), extractor_name);
#endif

}  // namespace
}  // namespace kst
