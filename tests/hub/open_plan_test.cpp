/*
 * Tests how an editor is picked to open a project and what the version-mismatch question shows.
 * default_editor ranks the registered editors against the project's expected version, and
 * project_editor prefers a pinned editor that is still registered and available. plan_open and
 * open_question are checked together, so the window's buttons and the command line's warning come
 * from the same plan. Small helpers build editors, a project and a feed that offers a single
 * release.
 */
#include "hub/open_plan.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "hub/hub_state.h"

namespace kst {
namespace {

// The exe path embeds the version text, so the pinned paths in the tests can name one of these
// editors exactly; passing false for available stands for an editor whose files are missing.
EngineEntry editor(const wchar_t* version, bool available = true) {
  EngineEntry entry;
  entry.display_name = std::wstring(L"Kestrune ") + version;
  entry.editor_exe_path = std::wstring(L"C:/Editors/") + version + L"/kestrune.editor.exe";
  entry.engine_version = parse_engine_version(version);
  entry.available = available;
  return entry;
}

// chosen is the index into engines that is expected, or nullopt when the list is empty.
struct DefaultEditorCase {
  const char* what;
  std::vector<EngineEntry> engines;
  const wchar_t* expected;
  std::optional<std::size_t> chosen;
};

// The rows give the order of preference: same major.minor and available first, then a release over
// a pre-release, then the higher patch, then the earlier entry. For example, {4.3.2-rc1,
// 4.3.1-stable} picks index 1, because a release beats a pre-release even at a lower patch. When
// nothing fits, the first available editor is chosen; when none is available, the first one.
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

// Only "-stable" or no status at all counts as a release; beta and dev do not.
TEST(DefaultEditorTest, OnlyTheStableStatusIsARelease) {
  EXPECT_FALSE(is_pre_release(parse_engine_version(L"4.3.1-stable")));
  EXPECT_FALSE(is_pre_release(parse_engine_version(L"4.3")));
  EXPECT_TRUE(is_pre_release(parse_engine_version(L"4.3-beta2")));
  EXPECT_TRUE(is_pre_release(parse_engine_version(L"4.4-dev1")));
}

ProjectEntry project_expecting(const wchar_t* version) {
  ProjectEntry project;
  project.name = L"Old Caves";
  project.project_root_path = L"C:/Games/Old Caves";
  project.expected_engine_version = parse_engine_version(version);
  project.available = true;
  return project;
}

// The release sits in the third of the four channel lists, and the other lists are empty.
ReleaseChannels feed_offering(const wchar_t* version) {
  ReleaseInfo release;
  release.version = version;
  release.url = L"https://example.test/editor.zip";
  return ReleaseChannels{{}, {}, {release}, {}};
}

// The buttons of the window's question say what each does: install the
// release that fits and open, or open with the editor anyway.
// A project opens with the editor it was last opened with while that one is
// registered as it was written then and is there; else with the best fit.
TEST(DefaultEditorTest, TheEditorAProjectWasLastOpenedWithComesFirst) {
  // Index 1 (4.3) is the best fit for a 4.3 project, and index 2 is registered but missing.
  const std::vector<EngineEntry> engines = {editor(L"4.2-stable"), editor(L"4.3-stable"),
                                            editor(L"4.1-stable", false)};
  struct Case {
    const char* what;
    const wchar_t* pinned;
    std::size_t expected;
  };
  // A pin is honoured whatever the separators in its path, but only while it names a registered
  // and available editor; otherwise the best fit, index 1, is used.
  const Case cases[] = {
      {"never opened: the best fit", L"", 1},
      {"pinned to another version than the project's", L"C:/Editors/4.2-stable/kestrune.editor.exe", 0},
      {"written with the other separator", L"C:\\Editors\\4.2-stable\\kestrune.editor.exe", 0},
      {"pinned to an editor that is missing", L"C:/Editors/4.1-stable/kestrune.editor.exe", 1},
      {"pinned to an editor no longer registered", L"C:/Editors/4.0/kestrune.editor.exe", 1},
  };
  for (const Case& c : cases) {
    ProjectEntry project;
    project.expected_engine_version = parse_engine_version(L"4.3");
    project.pinned_editor_exe_path = c.pinned;
    EXPECT_EQ(c.expected, project_editor(engines, project)) << c.what;
  }
}

TEST(OpenQuestionTest, TheButtonsNameTheReleaseAndTheEditor) {
  struct Case {
    const char* what;
    const wchar_t* expected;
    EngineEntry engine;
    std::optional<ReleaseChannels> feed;
    OpenQuestion question;
  };
  // An empty version makes the editor's version unknown, so the open button quotes its display
  // name instead.
  EngineEntry unnamed_version = editor(L"");
  unnamed_version.display_name = L"My build";
  const Case cases[] = {
      {"an offer",
       L"4.1",
       editor(L"4.3-stable"),
       feed_offering(L"4.1.3-stable"),
       {L"Version mismatch detected.",
        L"Project expects: 4.1\nSelected engine: 4.3-stable\n\nKestrune 4.1.3-stable can be installed from "
        L"the releases feed.",
        L"Install 4.1.3-stable and open", L"Open with 4.3-stable anyway"}},
      {"no feed",
       L"4.1",
       editor(L"4.3-stable"),
       std::nullopt,
       {L"Version mismatch detected.", L"Project expects: 4.1\nSelected engine: 4.3-stable", L"",
        L"Open with 4.3-stable anyway"}},
      {"a feed without the version",
       L"4.1",
       editor(L"4.3-stable"),
       feed_offering(L"4.2-stable"),
       {L"Version mismatch detected.", L"Project expects: 4.1\nSelected engine: 4.3-stable", L"",
        L"Open with 4.3-stable anyway"}},
      {"an editor of unknown version",
       L"4.1",
       unnamed_version,
       feed_offering(L"4.1-stable"),
       {L"Selected engine version is unknown.",
        L"Project expects 4.1.\n\nKestrune 4.1-stable can be installed from the releases feed.",
        L"Install 4.1-stable and open", L"Open with \"My build\" anyway"}},
      {"a project of unknown version",
       L"",
       editor(L"4.3-stable"),
       std::nullopt,
       {L"Project version is unknown.", L"", L"", L"Open with 4.3-stable anyway"}},
  };
  // Every row mismatches or lacks a version, so plan_open must ask for confirmation. An install
  // button appears only when the feed holds a release of the project's major.minor: 4.1.3-stable
  // is offered for 4.1, but 4.2-stable is not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HubState state;
    state.projects = {project_expecting(c.expected)};
    state.engines = {c.engine};
    // The plan is for project 0 and engine 0, with a null feed pointer when the row has no feed.
    const OpenPlan plan = plan_open(state, 0, 0, c.feed ? &*c.feed : nullptr);
    ASSERT_EQ(OpenVerdict::confirm, plan.verdict);
    // The plan's text must be exactly the warning rendered by open_warning_text, so the window's
    // question changes nothing that the command line prints.
    EXPECT_EQ(plan.text, open_warning_text(plan.warning));  // the command line's text, unchanged
    const OpenQuestion question = open_question(state, plan);
    EXPECT_EQ(c.question.instruction, question.instruction);
    EXPECT_EQ(c.question.text, question.text);
    // An empty install label means the question shows no install button.
    EXPECT_EQ(c.question.install_label, question.install_label);
    EXPECT_EQ(c.question.open_label, question.open_label);
  }
}

}  // namespace
}  // namespace kst
