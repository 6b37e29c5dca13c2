/*
 * Tests the two steps that close an install: finding the editor executable inside an unpacked
 * folder with find_editor_executable, and writing the version marker beside it with
 * write_version_marker. Each test clears the activity log before and after it runs, so the log
 * lines a test checks come only from its own calls.
 */
#include "install/install_finishing.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

class InstallFinishingTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_activity_log(); }
  void TearDown() override { testing::reset_activity_log(); }
  testing::TempDir temp_;
};

TEST_F(InstallFinishingTest, FindsTheEditorAtTheTopInBinOrNested) {
  struct Case {
    std::vector<const wchar_t*> files;  // relative, "/"-separated
    const wchar_t* expected;            // relative, or empty for none
  };
  const std::vector<Case> cases = {
      {{L"kestrune.editor.exe", L"deep/er/kestrune.editor.exe"}, L"kestrune.editor.exe"},
      {{L"bin/kestrune.editor.exe", L"a/kestrune.editor.exe"}, L"bin/kestrune.editor.exe"},
      {{L"kestrune-4.2-stable/README.txt", L"kestrune-4.2-stable/kestrune.editor.exe"},
       L"kestrune-4.2-stable/kestrune.editor.exe"},
      {{L"a/b/c/d/kestrune.editor.exe"}, L"a/b/c/d/kestrune.editor.exe"},
      // The walk compares names exactly and wants a regular file.
      {{L"nested/Kestrune.Editor.exe", L"other/kestrune.editor.exe/placeholder"}, L""},
      {{L"README.txt"}, L""},
  };
  int index = 0;
  for (const Case& c : cases) {
    // Each case gets its own folder (install-0, install-1 and so on), so files written for one
    // case cannot be found by the next.
    const std::wstring folder = L"install-" + std::to_wstring(index++);
    for (const wchar_t* file : c.files) {
      ASSERT_TRUE(testing::write_file(temp_ / (folder + L"/" + file), "x"));
    }
    const std::wstring expected =
        *c.expected == L'\0' ? std::wstring() : temp_ / (folder + L"/" + c.expected);
    std::wstring error;
    EXPECT_EQ(expected, find_editor_executable(temp_ / folder, error)) << folder;
    EXPECT_EQ(L"", error);
  }
}

TEST_F(InstallFinishingTest, MarkerHoldsExactlyTheLastVersionText) {
  const std::wstring editor = temp_ / L"kestrune-4.2/bin/kestrune.editor.exe";
  ASSERT_TRUE(testing::write_file(editor, "editor"));
  const std::wstring marker = temp_ / L"kestrune-4.2/bin/kestrune.version";
  ReleaseInfo release;
  // The leading blank and trailing newline check that the marker stores the version text byte for
  // byte, with nothing trimmed.
  release.version = L" 4.2.1-stable\n";
  ASSERT_TRUE(write_version_marker(editor, release));
  EXPECT_EQ(" 4.2.1-stable\n", testing::read_file(marker));  // unchanged, no line end added
  // A second, shorter write must replace the marker's content, not leave the tail of the longer
  // first text.
  release.version = L"4.3";
  ASSERT_TRUE(write_version_marker(editor, release));
  EXPECT_EQ("4.3", testing::read_file(marker));
  EXPECT_TRUE(testing::log_has_message(testing::read_log_messages(),
                                       L"Version marker written: " + marker + L" => 4.3"));
}

TEST_F(InstallFinishingTest, MarkerThatCannotBeOpenedIsLogged) {
  const std::wstring editor = temp_ / L"missing-folder/kestrune.editor.exe";
  ReleaseInfo release;
  release.version = L"4.2";
  EXPECT_FALSE(write_version_marker(editor, release));
  const std::vector<std::wstring> log = testing::read_log_messages();
  ASSERT_EQ(1u, log.size());
  // The marker path is the editor's folder plus kestrune.version. The write fails because that
  // folder was never made, and exactly one log line names the path.
  EXPECT_EQ(L"Failed to write version marker: " + (temp_ / L"missing-folder/kestrune.version"), log[0]);
}

}  // namespace
}  // namespace kst
