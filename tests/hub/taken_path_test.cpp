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
  EXPECT_EQ(std::nullopt, path_to_hand_over(L"KestruneHub.exe", here));
  EXPECT_EQ(std::nullopt, path_to_hand_over(L"KestruneHub.exe \"\"", here));
  EXPECT_EQ(absolute, path_to_hand_over(L"KestruneHub.exe \"" + absolute + L"\"", here));
  EXPECT_EQ(platform::join_path(here, L"Games ü"), path_to_hand_over(L"KestruneHub.exe \"Games ü\"", here));
  EXPECT_EQ(std::nullopt, path_to_hand_over(L"KestruneHub.exe " + std::wstring(40000, L'a'), here));
}

TEST(TakenPathTest, OnlyATaggedNulFreeTextIsReadFromASecondStart) {
  const std::wstring path = L"C:\\Games\\Foo ü";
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

TEST(TakenPathTest, AProjectFolderIsNamedOneWay) {
  struct Case {
    std::wstring given;
    std::wstring folder;
  };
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
