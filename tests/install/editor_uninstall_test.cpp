/*
 * Checks that removing an installed editor takes only what belongs to it. delete_installed_editor
 * removes the editor's folder, plus the partial downloads whose resume state names the same
 * version. folder_size counts the bytes of that folder without following links.
 * discard_partial_downloads_of spares an archive that a live InstallStaging has claimed, and
 * size_text turns byte counts into words. The fixture gives each test a fresh root with a tmp
 * folder, and clears the activity log before and after, so log checks see only this test's
 * messages.
 */
#include "install/editor_uninstall.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "install/archive_download.h"
#include "install/install_staging.h"
#include "platform/file_tree.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/log_reader.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

namespace fs = std::filesystem;

class EditorUninstallTest : public ::testing::Test {
 protected:
  // The log is reset first so that later log checks cannot match a line from an earlier test. The
  // tmp folder is made here because temp_folder_ already names it when the fixture is built.
  void SetUp() override {
    testing::reset_activity_log();
    ASSERT_TRUE(testing::make_directories(temp_ / L"tmp"));
  }
  void TearDown() override { testing::reset_activity_log(); }

  // An editor as the installer leaves it: the executable and its marker.
  std::wstring install(const std::wstring& relative_folder, std::string_view marker) {
    // The marker holds the version text. "4.2-stable" is 10 bytes and the executable's "editor" is
    // 6, and folder_size counts both.
    std::wstring editor = temp_ / (relative_folder + L"/kestrune.editor.exe");
    EXPECT_TRUE(testing::write_file(editor, "editor"));
    EXPECT_TRUE(testing::write_file(temp_ / (relative_folder + L"/kestrune.version"), marker));
    return editor;
  }

  testing::TempDir temp_;
  // Members are built in declaration order, so temp_ already has a root when this names temp_ /
  // tmp.
  testing::ScopedTempFolder temp_folder_{temp_ / L"tmp"};
};

// Only the part whose resume state names exactly the removed version goes. "4.2-stable-2" begins
// with the same text and is still kept, so the match is on the whole version and not a prefix.
TEST_F(EditorUninstallTest, DeletesTheFolderAndThePartialDownloadsOfThatVersionOnly) {
  const std::wstring editor = install(L"Editors/kestrune-4.2-stable/bin", "4.2-stable");
  ASSERT_TRUE(
      testing::write_file(temp_ / L"Editors/kestrune-4.2-stable/data/pack.bin", std::string(5000, 'p')));
  ASSERT_TRUE(testing::write_file(temp_ / L"Editors/other.txt", "stays"));
  ASSERT_TRUE(platform::path_exists(editor));
  const InstalledEditorFolder found{temp_ / L"Editors/kestrune-4.2-stable", L"4.2-stable"};
  // 5000 bytes of pack.bin, 6 of the executable and 10 of the marker. other.txt sits beside the
  // folder, not in it, and is not counted.
  EXPECT_EQ(5000u + 6u + 10u, folder_size(found.folder));

  // Parts kept for a later resume: one of this version, one of another.
  const std::wstring downloads = hub_downloads_folder();
  ASSERT_FALSE(downloads.empty());
  // Each part has a resume-state file beside it, holding a quoted tag on its first line and the
  // version on its second.
  const std::wstring this_part = platform::join_path(downloads, L"kst0000000000000001.zip");
  const std::wstring other_part = platform::join_path(downloads, L"kst0000000000000002.zip");
  ASSERT_TRUE(testing::write_file(this_part, "part"));
  ASSERT_TRUE(testing::write_file(resume_state_path(this_part), "\"etag\"\n4.2-stable"));
  ASSERT_TRUE(testing::write_file(other_part, "part"));
  ASSERT_TRUE(testing::write_file(resume_state_path(other_part), "\"etag\"\n4.2-stable-2"));

  std::wstring error;
  ASSERT_TRUE(delete_installed_editor(found, error)) << platform::wide_to_utf8(error);
  EXPECT_FALSE(platform::path_exists(found.folder));
  EXPECT_EQ("stays", testing::read_file(temp_ / L"Editors/other.txt"));
  EXPECT_FALSE(platform::path_exists(this_part));
  EXPECT_FALSE(platform::path_exists(resume_state_path(this_part)));
  EXPECT_TRUE(platform::path_exists(other_part));
  // The log line carries the removed folder's path.
  EXPECT_TRUE(testing::log_has_message(testing::read_log_messages(), L"Editor uninstalled: " + found.folder));
}

#ifndef _WIN32
// Links are made natively only: the Windows build runs under an emulation
// that cannot make them.
TEST_F(EditorUninstallTest, NeverFollowsALinkOutOfTheFolder) {
  // A folder outside the editor's folder, which links from inside will point to.
  const std::wstring outside = temp_ / L"precious";
  ASSERT_TRUE(testing::write_file(outside + L"/work.txt", "precious work"));
  const std::wstring editor = install(L"kestrune-4.2-stable", "4.2-stable");
  const std::wstring folder = temp_ / L"kestrune-4.2-stable";
  // One folder link and one file link both lead outside. Removing them must unlink them and not
  // delete through them.
  fs::create_directory_symlink(platform::to_path(outside), platform::to_path(folder + L"/linked-folder"));
  fs::create_symlink(platform::to_path(outside + L"/work.txt"), platform::to_path(folder + L"/linked-file"));

  ASSERT_TRUE(platform::path_exists(editor));
  const InstalledEditorFolder found{folder, L"4.2-stable"};
  EXPECT_EQ(6u + 10u, folder_size(found.folder));  // what the links lead to is not counted
  std::wstring error;
  ASSERT_TRUE(delete_installed_editor(found, error));
  EXPECT_FALSE(platform::path_exists(folder));
  EXPECT_EQ("precious work", testing::read_file(outside + L"/work.txt"));
}

#endif

// A part held by a running install is kept even though its version matches. It goes once the
// staging object is gone.
TEST_F(EditorUninstallTest, APartialDownloadARunningInstallHoldsIsKept) {
  // An install of 4.2-stable runs (in this process): its staging folder,
  // the archive it claimed, continuing a part of that version.
  const std::wstring downloads = hub_downloads_folder();
  ASSERT_FALSE(downloads.empty());
  const std::wstring held = platform::join_path(downloads, L"kst0000000000000003.zip");
  const std::wstring loose = platform::join_path(downloads, L"kst0000000000000004.zip");
  for (const std::wstring& part : {held, loose}) {
    ASSERT_TRUE(testing::write_file(part, "part"));
    ASSERT_TRUE(testing::write_file(resume_state_path(part), "\"etag\"\n4.2-stable"));
  }
  {
    // The claim lasts only as long as this object. The block ends before the second discard, so
    // running has been destroyed by then.
    InstallStaging running;
    std::wstring error;
    ASSERT_TRUE(running.create(temp_ / L"Editors/kestrune-4.2-stable", error))
        << platform::wide_to_utf8(error);
    ASSERT_TRUE(running.claim_archive(held));
    EXPECT_TRUE(archive_claimed_by_running_install(held));
    EXPECT_FALSE(archive_claimed_by_running_install(loose));

    // loose has the same version and no claim, so it and its state go. held stays intact along
    // with its resume state.
    discard_partial_downloads_of(L"4.2-stable");
    EXPECT_EQ("part", testing::read_file(held));
    EXPECT_TRUE(platform::path_exists(resume_state_path(held)));
    EXPECT_FALSE(platform::path_exists(loose));
    running.keep_archive();  // the install stops, keeping its part
  }
  EXPECT_FALSE(archive_claimed_by_running_install(held));
  // With the claim released at the block's end, the same call now removes held too.
  discard_partial_downloads_of(L"4.2-stable");
  EXPECT_FALSE(platform::path_exists(held));
}

// Counts below 1024 are exact, with the singular for 1. Kilobytes show no decimal, while megabytes
// and gigabytes show one. 350 MiB plus 200 KiB is 350.195, printed 350.2; 12 KiB plus 300 bytes is
// 12.29, printed 12.
TEST(SizeText, ReadsAsAUserExpects) {
  const std::vector<std::pair<std::uint64_t, const wchar_t*>> cases = {
      {0, L"0 bytes"},
      {1, L"1 byte"},
      {1023, L"1023 bytes"},
      {1024, L"1 KB"},
      {std::uint64_t{12} * 1024 + 300, L"12 KB"},
      {std::uint64_t{350} * 1024 * 1024 + std::uint64_t{200} * 1024, L"350.2 MB"},
      {std::uint64_t{3} * 1024 * 1024 * 1024, L"3.0 GB"},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(text, size_text(bytes)) << bytes;
  }
}

}  // namespace
}  // namespace kst
