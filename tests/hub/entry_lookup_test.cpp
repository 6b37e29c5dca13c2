/*
 * Checks how registered projects and editors are found from what a user gives. For projects this
 * is a path in many spellings or a name, for editors a name or version, and for uninstall an exact
 * version or the executable's path. The fixture builds three project folders and three editor
 * executables in a temporary directory and registers them in the order made. Tests assert the
 * index of the entry expected to match.
 */
#include "hub/entry_lookup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

std::string utf8(const std::wstring& text) { return platform::wide_to_utf8(text); }

ProjectEntry project(const std::wstring& name, const std::wstring& folder) {
  ProjectEntry entry;
  entry.name = name;
  entry.project_root_path = folder;
  entry.available = true;
  return entry;
}

EngineEntry editor(const std::wstring& name, const std::wstring& exe, const wchar_t* version) {
  EngineEntry entry;
  entry.display_name = name;
  entry.editor_exe_path = exe;
  entry.engine_version = parse_engine_version(version);
  entry.available = true;
  return entry;
}

// Every form a user gives a path in (typed, dropped, through a link)
// names the one registered entry, and nothing else does.
class EntryLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Other/Caves takes its entry name from platform::file_name, and the cases below expect the
    // word Caves to match more than one project.
    for (const wchar_t* name : {L"Caves", L"Caves Two", L"Other/Caves"}) {
      ASSERT_TRUE(
          testing::write_file(temp_ / (std::wstring(name) + L"/project.godot"), "config/name=\"x\"\n"));
      projects_.push_back(project(platform::file_name(name), temp_ / name));
    }
    for (const wchar_t* version : {L"4.2-stable", L"4.3-beta1", L"4.3.1-stable"}) {
      const std::wstring exe =
          temp_ / (std::wstring(L"Editors/kestrune-") + version + L"/kestrune.editor.exe");
      ASSERT_TRUE(testing::write_file(exe, "editor"));
      engines_.push_back(editor(std::wstring(L"kestrune-") + version, exe, version));
    }
    std::error_code error;
    std::filesystem::create_directory_symlink(platform::to_path(temp_ / L"Caves"),
                                              platform::to_path(temp_ / L"Link to Caves"), error);
    // Creating a directory link can fail on some systems, so links_ records success and the link
    // cases are added only then.
    links_ = !error;
  }

  testing::TempDir temp_;
  std::vector<ProjectEntry> projects_;
  std::vector<EngineEntry> engines_;
  bool links_ = false;
};

TEST_F(EntryLookupTest, AProjectIsFoundFromAnyFormOfItsPath) {
  struct Case {
    std::wstring given;
    std::optional<std::size_t> found;
  };
  // Trailing or doubled separators, the project.godot file inside, and a .. step all lead to entry
  // 0. A name prefix, a subfolder and the temporary root itself lead to none.
  std::vector<Case> cases = {
      {temp_ / L"Caves", 0},
      {temp_ / L"Caves/", 0},
      {temp_ / L"Caves//", 0},
      {temp_ / L"Caves/project.godot", 0},
      {temp_ / L"Other/../Caves", 0},
      {temp_ / L"Caves Two", 1},
      {temp_ / L"Other/Caves/", 2},
      {temp_ / L"Cave", std::nullopt},
      {temp_ / L"Caves/sub", std::nullopt},
      {temp_.path(), std::nullopt},
  };
  if (links_) {
    cases.push_back({temp_ / L"Link to Caves", 0});
    cases.push_back({temp_ / L"Link to Caves/project.godot", 0});
  }
  for (const Case& row : cases) {
    // find_registered_project is given an absolute path, while find_project takes the raw word and
    // must reach the same answer.
    const std::optional<std::size_t> found = find_registered_project(projects_, absolute_path(row.given));
    EXPECT_EQ(row.found, found) << utf8(row.given);
    // A word that is a path names the same project.
    EXPECT_EQ(row.found, find_project(projects_, row.given).index) << utf8(row.given);
  }
}

TEST_F(EntryLookupTest, AWordNamesOneEntryOrSaysWhyNot) {
  struct Case {
    const wchar_t* word;
    bool editors;
    bool first_of_many;
    std::optional<std::size_t> found;
    const wchar_t* problem;
  };
  const std::vector<Case> cases = {
      {L"Caves Two", false, false, 1, L""},
      {L"Cave", false, false, std::nullopt, L"No registered project matches \"Cave\"."},
      {L"Caves", false, false, std::nullopt, L"More than one project matches \"Caves\": "},
      {L"kestrune-4.2-stable", true, false, 0, L""},
      {L"4.3.1-stable", true, false, 2, L""},
      {L"4.3", true, false, std::nullopt, L"More than one editor matches \"4.3\": "},
      {L"4.3", true, true, 1, L""},
      {L"4.4", true, true, std::nullopt, L"No registered editor matches \"4.4\"."},
  };
  for (const Case& row : cases) {
    const EntryChoice choice =
        row.editors ? find_editor(engines_, row.word, row.first_of_many) : find_project(projects_, row.word);
    EXPECT_EQ(row.found, choice.index) << utf8(row.word);
    // find returns 0 for an empty expected problem, so rows that find an entry check only the
    // index. The others need the problem to begin with the expected text, which leaves the list of
    // matches after the colon unchecked.
    EXPECT_EQ(0u, choice.problem.find(row.problem)) << utf8(row.word) << ": " << utf8(choice.problem);
  }
}

// What an uninstall deletes is named exactly: a version as written, or the
// executable itself; never a major.minor or a near name.
TEST_F(EntryLookupTest, AnUninstallTakesOnlyAnExactVersionOrTheExecutable) {
  // No install records are passed, so only the editor entries themselves can match.
  const std::vector<InstallRecord> none;
  struct Case {
    std::wstring word;
    std::vector<std::size_t> found;
  };
  const std::vector<Case> cases = {
      {L"4.3.1-stable", {2}},
      {L"4.3", {}},
      {L"4.3.1", {}},
      {L"kestrune-4.3.1-stable", {}},
      {engines_[1].editor_exe_path, {1}},
      {temp_ / L"Editors/kestrune-4.3-beta1/../kestrune-4.3-beta1/kestrune.editor.exe", {1}},
      {temp_ / L"Editors/kestrune-4.3-beta1", {}},
  };
  for (const Case& row : cases) {
    // The result lists indexes of the entries to remove, and an empty vector means the word names
    // nothing to uninstall.
    EXPECT_EQ(row.found, find_editors_to_uninstall(engines_, none, row.word)) << utf8(row.word);
  }
}

}  // namespace
}  // namespace kst
