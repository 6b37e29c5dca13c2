/*
 * Tests how the detector validates a picked path, reads an engine version and finds an editor
 * staged beside the Hub. The fixture writes small editor files under a temporary folder. Versions
 * come from a marker file kestrune.version beside the executable, a version.py one folder above
 * it, version-shaped folder names up to five levels up, and finally the executable's own name. A
 * marker wins over both of the other kinds.
 */
#include "catalogue/engine_detector.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

using testing::TempDir;
using testing::write_file;

class EngineDetectorTest : public ::testing::Test {
 protected:
  // An editor at <temp>/<folder>/kestrune.editor.exe.
  std::wstring make_editor(const std::wstring& folder) {
    // Creates any missing folders along the path, given the nested folders the tests pass.
    std::wstring exe = dir_ / (folder + L"/kestrune.editor.exe");
    EXPECT_TRUE(write_file(exe, "MZ"));
    return exe;
  }

  TempDir dir_;
  EngineDetector detector_;
};

TEST_F(EngineDetectorTest, PickedFolderIsCompletedWithTheEditorName) {
  const std::wstring exe = make_editor(L"editors/plain");
  // A folder is given; the result names the editor file inside it.
  const EngineCandidate candidate = detector_.validate_engine_executable(dir_ / L"editors/plain");
  EXPECT_TRUE(candidate.found);
  EXPECT_EQ(exe, candidate.editor_exe_path);
  // No version source exists here, so the message says the version is unknown.
  EXPECT_EQ(L"Validated engine executable, version unknown", candidate.message);
}

TEST_F(EngineDetectorTest, FolderWithoutEditorAndMissingPathAreNotFound) {
  ASSERT_TRUE(testing::make_directories(dir_ / L"empty"));
  // A folder without the editor and a path that does not exist at all give the same result: not
  // found, no path and no version.
  for (const std::wstring& picked : {dir_ / L"empty", dir_ / L"missing/kestrune.editor.exe"}) {
    const EngineCandidate candidate = detector_.validate_engine_executable(picked);
    EXPECT_FALSE(candidate.found);
    EXPECT_TRUE(candidate.editor_exe_path.empty());
    EXPECT_FALSE(candidate.version.valid);
    EXPECT_EQ(L"kestrune.editor.exe was not found at the selected path", candidate.message);
  }
}

TEST_F(EngineDetectorTest, PickedFileOfAnotherNameIsAcceptedWithItsVersionSources) {
  const std::wstring exe = dir_ / L"tools/other-editor.exe";
  ASSERT_TRUE(write_file(exe, "MZ"));
  ASSERT_TRUE(write_file(dir_ / L"tools/kestrune.version", "4.1-stable"));
  // A file is accepted under any name, and its version is still read from the marker beside it.
  const EngineCandidate candidate = detector_.validate_engine_executable(exe);
  EXPECT_TRUE(candidate.found);
  EXPECT_EQ(exe, candidate.editor_exe_path);
  EXPECT_EQ(L"4.1-stable", candidate.version.text);
  EXPECT_EQ(L"Validated engine executable", candidate.message);
}

struct MarkerCase {
  const char* content;
  // The folder names used are "markerN" and "bin", so an empty expectation means no source gave a
  // version.
  const wchar_t* expected;  // L"" when the marker must pass on to the next source
};

// A byte-order mark, spaces, tabs and a carriage return around the first line are dropped, so "
// \t4.0.1 \t\r\n" gives 4.0.1. A blank or versionless first line gives nothing, even when later
// lines hold a version.
TEST_F(EngineDetectorTest, MarkerFirstLineDecides) {
  const MarkerCase cases[] = {
      {"4.3.1-stable\r\n", L"4.3.1-stable"},
      {"\xEF\xBB\xBF"
       "4.2\n",
       L"4.2"},  // byte-order mark before the version
      {" \t4.0.1 \t\r\n", L"4.0.1"},
      {"4.4\nignored 9.9\n", L"4.4"},
      {"", L""},
      {"   \r\n", L""},
      {"\n4.3\n", L""},  // only the first line counts
      {"no version here", L""},
  };
  int index = 0;
  for (const MarkerCase& c : cases) {
    // Each case has its own folder, so no marker is seen by another case.
    const std::wstring exe = make_editor(L"marker" + std::to_wstring(index++) + L"/bin");
    ASSERT_TRUE(write_file(platform::join_path(platform::parent_path(exe), L"kestrune.version"), c.content));
    // index - 1 is this case's number, because index was already incremented.
    EXPECT_EQ(c.expected, detector_.detect_engine_version(exe).text) << "marker #" << index - 1;
  }
}

struct SourceCase {
  const char* content;
  const wchar_t* expected;
};

// Text is major.minor, with .patch only when it is not zero and -status unless the status is the
// lower-case "stable" ("Stable" is kept). A repeated patch takes its last value; a repeated major
// or status takes its first. A missing minor or an oversized number gives nothing.
TEST_F(EngineDetectorTest, SourceVersionFileOneFolderUp) {
  const SourceCase cases[] = {
      {"major = 4\nminor = 3\npatch = 0\nstatus = \"stable\"\n", L"4.3"},
      {"major = 4\r\nminor = 3\r\npatch = 2\r\nstatus = \"beta\"\r\n", L"4.3.2-beta"},
      {"major=4\nminor=3\nstatus = \"Stable\"\n", L"4.3-Stable"},
      {"major = 4\nminor = 3\npatch = 1\npatch = 2\n", L"4.3.2"},
      {"major = 4\nmajor = 7\nminor = 1\n", L"4.1"},  // only the first major counts
      {"status = \"rc1\"\nstatus = \"rc2\"\nmajor = 5\nminor = 0\n", L"5.0-rc1"},
      {"major = 4\npatch = 1\n", L""},            // no minor: passes on
      {"major = 99999999999\nminor = 1\n", L""},  // number too large: passes on
      {"", L""},
  };
  int index = 0;
  for (const SourceCase& c : cases) {
    const std::wstring root = L"source" + std::to_wstring(index++);
    const std::wstring exe = make_editor(root + L"/bin");
    // version.py sits at the root, one folder above bin, which holds the executable.
    ASSERT_TRUE(write_file(dir_ / (root + L"/version.py"), c.content));
    EXPECT_EQ(c.expected, detector_.detect_engine_version(exe).text) << "version.py #" << index - 1;
  }
}

TEST_F(EngineDetectorTest, MarkerWinsOverSourceFileAndNames) {
  // The folder name says 9.9 and version.py says 8.8, but the marker's 4.3 is taken.
  const std::wstring exe = make_editor(L"kestrune-9.9/bin");
  ASSERT_TRUE(write_file(dir_ / L"kestrune-9.9/version.py", "major = 8\nminor = 8\n"));
  ASSERT_TRUE(write_file(dir_ / L"kestrune-9.9/bin/kestrune.version", "4.3"));
  EXPECT_EQ(L"4.3", detector_.detect_engine_version(exe).text);
}

TEST_F(EngineDetectorTest, NameWalkExaminesFiveFoldersThenTheFileName) {
  // Version-named folder five levels up (the executable's folder is the first).
  const std::wstring at_five = make_editor(L"walk5/kestrune-4.2.1-stable_win64/a/b/c/d");
  // The folders tried are d, c, b, a and then the version folder, the fifth. The run's suffix,
  // _win64 included, is kept.
  EXPECT_EQ(L"4.2.1-stable_win64", detector_.detect_engine_version(at_five).text);

  // Six levels up is out of reach; the executable's own name is tried last.
  const std::wstring at_six = dir_ / L"walk6/kestrune-4.2/a/b/c/d/e/editor-3.1.exe";
  ASSERT_TRUE(write_file(at_six, "MZ"));
  // e, d, c, b and a use up the five folders, so kestrune-4.2 is skipped. The name editor-3.1.exe
  // gives 3.1, without its extension.
  EXPECT_EQ(L"3.1", detector_.detect_engine_version(at_six).text);

  const std::wstring nowhere = make_editor(L"walk6b/kestrune-4.2/a/b/c/d/e");
  EXPECT_FALSE(detector_.detect_engine_version(nowhere).valid);
}

// The walk stops at the root without a version. The executable's name is still tried, and a bare
// relative name has no folders to walk.
TEST_F(EngineDetectorTest, NameWalkEndsAtTheRoot) {
  EXPECT_FALSE(detector_.detect_engine_version(L"/kestrune.editor.exe").valid);
  EXPECT_EQ(L"4.3", detector_.detect_engine_version(L"/kestrune-4.3.exe").text);
  EXPECT_FALSE(detector_.detect_engine_version(L"kestrune.editor.exe").valid);
}

TEST_F(EngineDetectorTest, StagedEditorBesideTheHub) {
  const std::wstring staged = platform::join_path(platform::executable_folder(), L"kestrune.editor.exe");
  // The test needs the editor to be absent first, so that it starts from the not-found case.
  ASSERT_FALSE(platform::path_exists(staged));
  EngineCandidate candidate = detector_.find_staged_editor();
  EXPECT_FALSE(candidate.found);
  EXPECT_EQ(L"kestrune.editor.exe was not found next to the Hub", candidate.message);

  ASSERT_TRUE(write_file(staged, "MZ"));
  candidate = detector_.find_staged_editor();
  std::error_code ignored;
  // Removed straight after the lookup, with errors ignored, so no later test or run finds an
  // editor beside the Hub.
  std::filesystem::remove(platform::to_path(staged), ignored);
  EXPECT_TRUE(candidate.found);
  EXPECT_EQ(staged, candidate.editor_exe_path);
  // The version comes from the test build's folders, if any holds one.
  EXPECT_EQ(candidate.version.valid ? L"Using staged editor binary"
                                    : L"Using staged editor binary, version unknown",
            candidate.message);
}

}  // namespace
}  // namespace kst
