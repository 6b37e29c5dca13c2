#include "hub/open_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kst {
namespace {

EngineEntry editor(const wchar_t* version, bool available = true) {
  EngineEntry entry;
  entry.display_name = std::wstring(L"Kestrune ") + version;
  entry.editor_exe_path = std::wstring(L"C:/Editors/") + version + L"/kestrune.editor.exe";
  entry.engine_version = parse_engine_version(version);
  entry.available = available;
  return entry;
}

struct DefaultEditorCase {
  const char* what;
  std::vector<EngineEntry> engines;
  const wchar_t* expected;
  std::optional<std::size_t> chosen;
};

TEST(DefaultEditorTest, TheBestFitOfTheProjectsMajorMinorWhateverTheOrder) {
  const std::vector<DefaultEditorCase> cases = {
      {"a release before a pre-release listed first",
       {editor(L"4.3-beta2"), editor(L"4.3-stable")},
       L"4.3",
       1},
      {"the highest patch",
       {editor(L"4.3-stable"), editor(L"4.3.2-stable"), editor(L"4.3.1-stable")},
       L"4.3",
       1},
      {"a release of a lower patch before a newer pre-release",
       {editor(L"4.3.2-rc1"), editor(L"4.3.1-stable")},
       L"4.3",
       1},
      {"the first listed on a tie", {editor(L"4.3-stable"), editor(L"4.3-stable")}, L"4.3", 0},
      {"a version without a status is a release", {editor(L"4.3-dev1"), editor(L"4.3")}, L"4.3", 1},
      {"a missing editor never", {editor(L"4.3.2-stable", false), editor(L"4.3-stable")}, L"4.3", 1},
      {"another major.minor never fits", {editor(L"4.2-stable"), editor(L"4.3-beta1")}, L"4.3", 1},
      {"none fits: the first available one",
       {editor(L"4.1-stable", false), editor(L"4.2-stable")},
       L"4.3",
       1},
      {"a project of unknown version: the first available one",
       {editor(L"4.1-stable", false), editor(L"4.2-stable")},
       L"",
       1},
      {"none available: the first one", {editor(L"4.3-stable", false)}, L"4.3", 0},
      {"no editor: none", {}, L"4.3", std::nullopt},
  };
  for (const DefaultEditorCase& row : cases) {
    EXPECT_EQ(row.chosen, default_editor(row.engines, parse_engine_version(row.expected))) << row.what;
  }
}

TEST(DefaultEditorTest, OnlyTheStableStatusIsARelease) {
  EXPECT_FALSE(is_pre_release(parse_engine_version(L"4.3.1-stable")));
  EXPECT_FALSE(is_pre_release(parse_engine_version(L"4.3")));
  EXPECT_TRUE(is_pre_release(parse_engine_version(L"4.3-beta2")));
  EXPECT_TRUE(is_pre_release(parse_engine_version(L"4.4-dev1")));
}

}  // namespace
}  // namespace kst
