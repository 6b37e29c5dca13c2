/*
 * Tests how the Hub reads a path it is given, whether on its own command line or handed over by a
 * second start. classify_taken_path tells a project folder, or its project.godot file in any case,
 * from an editor executable. path_to_hand_over and start_request resolve the first argument
 * against a base folder, and start_request also notes a leading --open. read_handed_over_path and
 * read_handed_over decode the tagged wide-character buffer a second start sends, and the tag
 * decides whether the path is taken or opened. open_request_problem and project_folder_of check
 * and normalise what is opened.
 */
#include "hub/taken_path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace kst::testing {
namespace {

TEST(TakenPathTest, FoldersProjectFilesAndExecutables) {
  TempDir temp;
  const std::wstring project = temp / L"Space Cat";
  ASSERT_TRUE(write_file(platform::join_path(project, L"project.godot"), "config/name=\"Space Cat\"\n"));
  const std::wstring notes = temp / L"notes.txt";
  ASSERT_TRUE(write_file(notes, "x"));
  struct Case {
    std::wstring path;
    TakenPath::Kind kind;
    std::wstring taken;
  };
  // The .exe cases need no file on disk, since Editors/ is never created, and their path is kept
  // as given. A name that is only ".exe" is unknown, and a project.godot file is reported as its
  // folder.
  const std::vector<Case> cases = {
      {project, TakenPath::Kind::project_folder, project},
      {platform::join_path(project, L"project.godot"), TakenPath::Kind::project_folder, project},
      {platform::join_path(project, L"PROJECT.GODOT"), TakenPath::Kind::project_folder, project},
      {temp / L"Editors/kestrune.editor.exe", TakenPath::Kind::editor, temp / L"Editors/kestrune.editor.exe"},
      {temp / L"Editors/Kestrune.EXE", TakenPath::Kind::editor, temp / L"Editors/Kestrune.EXE"},
      {notes, TakenPath::Kind::unknown, notes},
      {temp / L".exe", TakenPath::Kind::unknown, temp / L".exe"},
  };
  for (const Case& c : cases) {
    const TakenPath taken = classify_taken_path(c.path);
    EXPECT_EQ(c.kind, taken.kind) << platform::wide_to_utf8(c.path);
    EXPECT_EQ(c.taken, taken.path) << platform::wide_to_utf8(c.path);
  }
}

TEST(TakenPathTest, TheFirstArgumentIsHandedOverAbsolute) {
  const std::wstring here = platform::executable_folder();
  const std::wstring absolute = platform::join_path(here, L"Games/Foo");
  // A missing or empty argument yields nothing, a relative one is joined to the base folder, and a
  // 40000-character argument is refused.
  EXPECT_EQ(std::nullopt, path_to_hand_over(L"KestruneHub.exe", here));
  EXPECT_EQ(std::nullopt, path_to_hand_over(L"KestruneHub.exe \"\"", here));
  EXPECT_EQ(absolute, path_to_hand_over(L"KestruneHub.exe \"" + absolute + L"\"", here));
  EXPECT_EQ(platform::join_path(here, L"Games ü"), path_to_hand_over(L"KestruneHub.exe \"Games ü\"", here));
  EXPECT_EQ(std::nullopt, path_to_hand_over(L"KestruneHub.exe " + std::wstring(40000, L'a'), here));
}

TEST(TakenPathTest, OnlyATaggedNulFreeTextIsReadFromASecondStart) {
  const std::wstring path = L"C:\\Games\\Foo ü";
  // The byte count excludes any terminator. One byte less is not a whole number of wchar_t units
  // and is refused, as are zero bytes, a null pointer, an embedded NUL, the wrong tag and a
  // 40000-character text.
  const std::size_t bytes = path.size() * sizeof(wchar_t);
  EXPECT_EQ(path, read_handed_over_path(kHandOverPathTag, path.data(), bytes));
  EXPECT_EQ(std::nullopt, read_handed_over_path(kHandOverPathTag + 1, path.data(), bytes));
  EXPECT_EQ(std::nullopt, read_handed_over_path(kHandOverPathTag, path.data(), bytes - 1));
  EXPECT_EQ(std::nullopt, read_handed_over_path(kHandOverPathTag, path.data(), 0));
  EXPECT_EQ(std::nullopt, read_handed_over_path(kHandOverPathTag, nullptr, bytes));
  const std::wstring with_nul(L"C:\\a\0b", 6);
  EXPECT_EQ(std::nullopt,
            read_handed_over_path(kHandOverPathTag, with_nul.data(), with_nul.size() * sizeof(wchar_t)));
  const std::wstring huge(40000, L'a');
  EXPECT_EQ(std::nullopt,
            read_handed_over_path(kHandOverPathTag, huge.data(), huge.size() * sizeof(wchar_t)));
}

TEST(TakenPathTest, OpenAsksToOpenAProjectFileAndAPlainPathKeepsItsMeaning) {
  const std::wstring here = platform::executable_folder();
  const std::wstring file = platform::join_path(here, L"Space Cat/project.godot");
  struct Case {
    std::wstring command_line;
    std::optional<StartRequest> request;
  };
  // --open counts only before the path; after it the path is taken with open false. A relative
  // path is resolved against here, and --open with no usable path yields nothing.
  const std::vector<Case> cases = {
      {L"KestruneHub.exe --open \"" + file + L"\"", StartRequest{file, true}},
      {L"KestruneHub.exe --open \"Space Cat/project.godot\"", StartRequest{file, true}},
      {L"KestruneHub.exe \"" + file + L"\"", StartRequest{file, false}},
      {L"KestruneHub.exe \"" + file + L"\" --open", StartRequest{file, false}},
      {L"KestruneHub.exe --open", std::nullopt},
      {L"KestruneHub.exe --open \"\"", std::nullopt},
      {L"KestruneHub.exe --open " + std::wstring(40000, L'a'), std::nullopt},
      {L"KestruneHub.exe", std::nullopt},
  };
  for (const Case& c : cases) {
    const std::optional<StartRequest> request = start_request(c.command_line, here);
    ASSERT_EQ(c.request.has_value(), request.has_value()) << platform::wide_to_utf8(c.command_line);
    if (request) {
      EXPECT_EQ(c.request->path, request->path) << platform::wide_to_utf8(c.command_line);
      EXPECT_EQ(c.request->open, request->open) << platform::wide_to_utf8(c.command_line);
    }
  }
}

TEST(TakenPathTest, OnlyFilesNamedProjectGodotAreOpened) {
  EXPECT_EQ(L"", open_request_problem(L"/games/Cat/project.godot"));
  EXPECT_EQ(L"", open_request_problem(L"/games/Cat/Project.GODOT"));
  // Only a last component equal to project.godot, ignoring case, is accepted. Otherwise the
  // problem text names the rule and quotes the path.
  for (const std::wstring path : {L"/games/Cat/scene.godot", L"/games/Cat", L"/games/Cat/project.godot.bak",
                                  L"/games/Cat/xproject.godot"}) {
    const std::wstring problem = open_request_problem(path);
    EXPECT_NE(std::wstring::npos, problem.find(L"project.godot only")) << platform::wide_to_utf8(path);
    EXPECT_NE(std::wstring::npos, problem.find(path)) << platform::wide_to_utf8(path);
  }
}

TEST(TakenPathTest, ASecondStartHandsOverAPathToTakeOrAProjectToOpen) {
  const std::wstring path = L"C:\\Games\\Foo ü\\project.godot";
  const std::size_t bytes = path.size() * sizeof(wchar_t);
  const std::optional<StartRequest> take = read_handed_over(kHandOverPathTag, path.data(), bytes);
  ASSERT_TRUE(take);
  EXPECT_EQ(path, take->path);
  EXPECT_FALSE(take->open);
  const std::optional<StartRequest> open = read_handed_over(kHandOverOpenTag, path.data(), bytes);
  ASSERT_TRUE(open);
  EXPECT_EQ(path, open->path);
  EXPECT_TRUE(open->open);
  // read_handed_over_path accepts only the path tag, while read_handed_over accepts both tags and
  // records which one it saw in open.
  EXPECT_EQ(std::nullopt, read_handed_over_path(kHandOverOpenTag, path.data(), bytes));
  EXPECT_FALSE(read_handed_over(kHandOverPathTag + 1, path.data(), bytes));
  EXPECT_FALSE(read_handed_over(kHandOverOpenTag, path.data(), bytes - 1));
  const std::wstring with_nul(L"C:\\a\0b", 6);
  EXPECT_FALSE(read_handed_over(kHandOverOpenTag, with_nul.data(), with_nul.size() * sizeof(wchar_t)));
}

TEST(TakenPathTest, AProjectFolderIsNamedOneWay) {
  struct Case {
    std::wstring given;
    std::wstring folder;
  };
  // Trailing separators and a project.godot name are dropped, but a root such as "/" or "C:\" is
  // kept whole.
  const std::vector<Case> cases = {
      {L"/games/Cat", L"/games/Cat"},
      {L"/games/Cat/", L"/games/Cat"},
      {L"/games/Cat//", L"/games/Cat"},
      {L"/games/Cat/project.godot", L"/games/Cat"},
      {L"Cat/", L"Cat"},
      {L"/", L"/"},
#ifdef _WIN32
      {L"C:\\games\\Cat\\", L"C:\\games\\Cat"},
      {L"C:\\", L"C:\\"},
#else
      {L"/games/Cat\\", L"/games/Cat\\"},  // a backslash is part of a name here
#endif
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.folder, project_folder_of(c.given)) << platform::wide_to_utf8(c.given);
  }
}

}  // namespace
}  // namespace kst::testing
