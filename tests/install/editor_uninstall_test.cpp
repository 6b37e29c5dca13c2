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
  void SetUp() override {
    testing::reset_activity_log();
    ASSERT_TRUE(testing::make_directories(temp_ / L"tmp"));
  }
  void TearDown() override { testing::reset_activity_log(); }

  // An editor as the installer leaves it: the executable and its marker.
  std::wstring install(const std::wstring& relative_folder, std::string_view marker) {
    std::wstring editor = temp_ / (relative_folder + L"/kestrune.editor.exe");
    EXPECT_TRUE(testing::write_file(editor, "editor"));
    EXPECT_TRUE(testing::write_file(temp_ / (relative_folder + L"/kestrune.version"), marker));
    return editor;
  }

  testing::TempDir temp_;
  testing::ScopedTempFolder temp_folder_{temp_ / L"tmp"};
};

TEST_F(EditorUninstallTest, OnlyAFolderWithTheMarkerAndTheMatchingNameIsTheHubs) {
  struct Case {
    const wchar_t* editor_folder;  // relative to the temporary folder
    const char* marker;            // nullptr: none
    const wchar_t* expected;       // the folder found, relative; empty: not the Hub's
  };
  const std::vector<Case> cases = {
      {L"a/kestrune-4.2-stable", "4.2-stable", L"a/kestrune-4.2-stable"},
      {L"b/kestrune-4.2-stable/bin", "4.2-stable", L"b/kestrune-4.2-stable"},
      {L"c/kestrune-4.3-rc-1/x/y", " 4.3 rc/1\r\nmore", L"c/kestrune-4.3-rc-1"},
      {L"d/kestrune-4.2-stable", nullptr, L""},
      {L"e/kestrune-4.2-stable", "4.3-stable", L""},
      {L"f/Editors", "4.2-stable", L""},
      {L"g/kestrune-4.2-stable", "", L""},
  };
  for (const Case& c : cases) {
    const std::wstring editor = temp_ / (std::wstring(c.editor_folder) + L"/kestrune.editor.exe");
    ASSERT_TRUE(testing::write_file(editor, "editor"));
    if (c.marker != nullptr) {
      ASSERT_TRUE(
          testing::write_file(temp_ / (std::wstring(c.editor_folder) + L"/kestrune.version"), c.marker));
    }
    InstalledEditorFolder found;
    const bool is_hubs = find_installed_editor_folder(editor, found);
    EXPECT_EQ(*c.expected != L'\0', is_hubs) << platform::wide_to_utf8(c.editor_folder);
    if (is_hubs) {
      EXPECT_EQ(temp_ / c.expected, found.folder);
    }
  }
  InstalledEditorFolder found;
  EXPECT_FALSE(find_installed_editor_folder(temp_ / L"missing/kestrune.editor.exe", found));
}

TEST_F(EditorUninstallTest, DeletesTheFolderAndThePartialDownloadsOfThatVersionOnly) {
  const std::wstring editor = install(L"Editors/kestrune-4.2-stable/bin", "4.2-stable");
  ASSERT_TRUE(
      testing::write_file(temp_ / L"Editors/kestrune-4.2-stable/data/pack.bin", std::string(5000, 'p')));
  ASSERT_TRUE(testing::write_file(temp_ / L"Editors/other.txt", "stays"));
  InstalledEditorFolder found;
  ASSERT_TRUE(find_installed_editor_folder(editor, found));
  EXPECT_EQ(5000u + 6u + 10u, folder_size(found.folder));

  // Parts kept for a later resume: one of this version, one of another.
  const std::wstring downloads = hub_downloads_folder();
  ASSERT_FALSE(downloads.empty());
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
  EXPECT_TRUE(testing::log_has_message(testing::read_log_messages(), L"Editor uninstalled: " + found.folder));
}

#ifndef _WIN32
// Links are made natively only: the Windows build runs under an emulation
// that cannot make them.
TEST_F(EditorUninstallTest, NeverFollowsALinkOutOfTheFolder) {
  const std::wstring outside = temp_ / L"precious";
  ASSERT_TRUE(testing::write_file(outside + L"/work.txt", "precious work"));
  const std::wstring editor = install(L"kestrune-4.2-stable", "4.2-stable");
  const std::wstring folder = temp_ / L"kestrune-4.2-stable";
  fs::create_directory_symlink(platform::to_path(outside), platform::to_path(folder + L"/linked-folder"));
  fs::create_symlink(platform::to_path(outside + L"/work.txt"), platform::to_path(folder + L"/linked-file"));

  InstalledEditorFolder found;
  ASSERT_TRUE(find_installed_editor_folder(editor, found));
  EXPECT_EQ(6u + 10u, folder_size(found.folder));  // what the links lead to is not counted
  std::wstring error;
  ASSERT_TRUE(delete_installed_editor(found, error));
  EXPECT_FALSE(platform::path_exists(folder));
  EXPECT_EQ("precious work", testing::read_file(outside + L"/work.txt"));
}

TEST_F(EditorUninstallTest, AFolderReachedThroughALinkOrALinkedMarkerIsNotTheHubs) {
  // kestrune-4.2-stable/bin is a link to a folder elsewhere that holds an
  // editor and a marker: deleting "its" install folder would reach beyond.
  const std::wstring elsewhere = temp_ / L"elsewhere/bin";
  ASSERT_TRUE(testing::write_file(elsewhere + L"/kestrune.editor.exe", "editor"));
  ASSERT_TRUE(testing::write_file(elsewhere + L"/kestrune.version", "4.2-stable"));
  ASSERT_TRUE(testing::make_directories(temp_ / L"kestrune-4.2-stable"));
  fs::create_directory_symlink(platform::to_path(elsewhere),
                               platform::to_path(temp_ / L"kestrune-4.2-stable/bin"));
  InstalledEditorFolder found;
  EXPECT_FALSE(find_installed_editor_folder(temp_ / L"kestrune-4.2-stable/bin/kestrune.editor.exe", found));

  // A marker that is a link to a file of the right text does not count.
  ASSERT_TRUE(testing::write_file(temp_ / L"marker-text", "4.3-stable"));
  ASSERT_TRUE(testing::write_file(temp_ / L"kestrune-4.3-stable/kestrune.editor.exe", "editor"));
  fs::create_symlink(platform::to_path(temp_ / L"marker-text"),
                     platform::to_path(temp_ / L"kestrune-4.3-stable/kestrune.version"));
  EXPECT_FALSE(find_installed_editor_folder(temp_ / L"kestrune-4.3-stable/kestrune.editor.exe", found));
}
#endif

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
