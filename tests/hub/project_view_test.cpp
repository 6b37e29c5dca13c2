/*
 * Tests the project list's search, sorting, readiness badge, last-opened text and header clicks.
 * project_view takes the catalogue and a ProjectViewOptions of search text, sort column and
 * direction, and returns the indices of the entries to show, in display order.
 * click_project_column changes those options in place, and default_project_view chooses them from
 * the catalogue's size. project_badge compares a project's expected version with the registered
 * editors. last_opened_text turns a stored timestamp into card text in the user's own days.
 */
#include "hub/project_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/engine_version.h"

namespace kst::testing {
namespace {

ProjectEntry project(const wchar_t* name, const wchar_t* path, const wchar_t* version) {
  ProjectEntry entry;
  entry.name = name;
  entry.project_root_path = path;
  entry.expected_engine_version = parse_engine_version(version);
  entry.available = true;
  return entry;
}

// The names and folders are chosen to differ: "Asteroids" lives in "Space Rocks", so a search for
// "space" can only find it by its folder.
const std::vector<ProjectEntry> kProjects = {
    project(L"Space Cat", L"/games/Space Cat", L"4.3"),        // 0
    project(L"Über Racer", L"/work/racing/ÜBER", L"4.10"),     // 1
    project(L"moon base", L"/games/Moon Base", L"4.2"),        // 2
    project(L"Жар-птица", L"/games/firebird", L"no version"),  // 3
    project(L"Asteroids", L"/archive/Space Rocks", L"4.3"),    // 4
};

TEST(ProjectViewTest, SearchMatchesNameOrFolderWhateverTheCase) {
  struct Case {
    const wchar_t* search;
    std::vector<std::size_t> shown;
  };
  // "/games/" is matched against the folder text, slashes included. That gives 0, 2 and 3 but not
  // 4, which is under /archive.
  const std::vector<Case> cases = {
      {L"", {0, 1, 2, 3, 4}}, {L"space", {0, 4}},  // a name, and a folder
      {L"SPACE CAT", {0}},    {L"über", {1}},      // non-ASCII, either case
      {L"ÜBER RACER", {1}},   {L"жар", {3}},      {L"/games/", {0, 2, 3}}, {L"nothing like it", {}},
  };
  for (const Case& c : cases) {
    // ProjectColumn::none keeps the catalogue order, so each expected vector checks filtering
    // alone. The failing case is identified by the length of its search text.
    EXPECT_EQ(c.shown, project_view(kProjects, {c.search, ProjectColumn::none, false}))
        << std::wstring(c.search).size();
  }
}

TEST(ProjectViewTest, ColumnsSortEitherWayAndStably) {
  struct Case {
    ProjectColumn column;
    bool descending;
    std::vector<std::size_t> shown;
  };
  // Name ascending reads Asteroids, moon base, Space Cat, Über Racer, Жар-птица. Path ascending
  // puts /games/firebird before /games/Moon Base, so case is ignored there too. Version descending
  // gives 1, 0, 4, 2, 3: the equal 4.3 entries keep catalogue order, so it is not a plain reversal
  // of the ascending list.
  const std::vector<Case> cases = {
      {ProjectColumn::none, false, {0, 1, 2, 3, 4}},
      {ProjectColumn::name, false, {4, 2, 0, 1, 3}},  // case ignored; Cyrillic after Latin
      {ProjectColumn::name, true, {3, 1, 0, 2, 4}},
      {ProjectColumn::version, false, {3, 2, 0, 4, 1}},  // unknown first; 4.10 after 4.3; equal keep order
      {ProjectColumn::version, true, {1, 0, 4, 2, 3}},
      {ProjectColumn::path, false, {4, 3, 2, 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.shown, project_view(kProjects, {L"", c.column, c.descending}))
        << static_cast<int>(c.column) << (c.descending ? " descending" : "");
  }
  // Search and sort combine: "space" leaves 0 and 4, and both expect 4.3, so they stay in
  // catalogue order.
  EXPECT_EQ((std::vector<std::size_t>{0, 4}),
            project_view(kProjects, {L"space", ProjectColumn::version, false}));
}

// Numbers in names sort as numbers: "Level 9" before "Level 10" and "Level 89".
TEST(ProjectViewTest, NamesSortAsAPersonReadsThem) {
  std::vector<ProjectEntry> projects;
  // The expected order is "2D", "Level", "Level 9", "Level 009b", "level 10", "Level 89". A digit
  // comes before a letter, and a bare prefix comes first. 009 counts as 9, so "009b" falls after
  // "9" on its extra letter. Case is ignored.
  for (const wchar_t* name : {L"Level 89", L"Level 9", L"level 10", L"Level 009b", L"Level", L"2D"}) {
    ProjectEntry project;
    project.name = name;
    project.project_root_path = std::wstring(L"/p/") + name;
    projects.push_back(project);
  }
  EXPECT_EQ((std::vector<std::size_t>{5, 4, 1, 3, 2, 0}),
            project_view(projects, {L"", ProjectColumn::name, false}));
}

// A project no available editor can open says what it needs.
TEST(ProjectViewTest, TheBadgeSaysWhatAProjectNeeds) {
  const auto project = [](const wchar_t* version) {
    ProjectEntry entry;
    entry.expected_engine_version = parse_engine_version(version);
    return entry;
  };
  const auto editor = [](const wchar_t* version, bool available) {
    EngineEntry entry;
    entry.engine_version = parse_engine_version(version);
    entry.available = available;
    return entry;
  };
  // 4.3.1 is READY because a 4.3-stable editor is available. 4.1 still needs an editor because its
  // only 4.1 editor is not available. For 4.10-beta the badge shows only the major and minor
  // numbers.
  const std::vector<EngineEntry> engines = {editor(L"4.3-stable", true), editor(L"4.1.2-stable", false)};
  EXPECT_EQ(L"READY", project_badge(project(L"4.3.1"), engines));
  EXPECT_EQ(L"READY", project_badge(project(L""), engines));         // nothing to go by
  EXPECT_EQ(L"NEEDS 4.1", project_badge(project(L"4.1"), engines));  // its editor is missing
  EXPECT_EQ(L"NEEDS 4.10", project_badge(project(L"4.10-beta"), engines));
  EXPECT_EQ(L"NEEDS 4.3", project_badge(project(L"4.3"), {}));
}

// The projects last opened first; those never opened after them, in the
// catalogue's order; a long catalogue is shown that way until the user
// picks another order.
TEST(ProjectViewTest, ByLastOpenedTheMostRecentComeFirstAndLongCataloguesStartSo) {
  std::vector<ProjectEntry> projects = kProjects;
  projects[1].last_opened = L"2026-12-01T09:00:00Z";
  projects[3].last_opened = L"2026-12-13T08:59:59Z";
  projects[4].last_opened = L"2025-01-31T23:00:00Z";
  // Descending puts 3 (Dec 13), then 1 (Dec 1), then 4 (2025), and the never-opened 0 and 2 follow
  // in catalogue order. Ascending puts the never-opened first and then the oldest.
  EXPECT_EQ((std::vector<std::size_t>{3, 1, 4, 0, 2}),
            project_view(projects, {L"", ProjectColumn::last_opened, true}));
  EXPECT_EQ((std::vector<std::size_t>{0, 2, 4, 1, 3}),
            project_view(projects, {L"", ProjectColumn::last_opened, false}));

  ProjectViewOptions clicked;
  // Unlike name, which starts ascending, a first click on last_opened starts descending.
  click_project_column(clicked, ProjectColumn::last_opened);
  EXPECT_TRUE(clicked.descending);

  // A catalogue of exactly kRecentFirstAbove entries keeps catalogue order; one more switches to
  // most recent first.
  EXPECT_EQ(ProjectColumn::none, default_project_view(kRecentFirstAbove).sort_by);
  const ProjectViewOptions long_list = default_project_view(kRecentFirstAbove + 1);
  EXPECT_EQ(ProjectColumn::last_opened, long_list.sort_by);
  EXPECT_TRUE(long_list.descending);
}

// Days are counted where the user lives: just after midnight UTC, a project
// opened an hour before was opened today in New York and yesterday in UTC.
TEST(ProjectViewTest, TheCardSaysWhenTheProjectWasLastOpenedInTheUsersDays) {
  using namespace std::chrono;
  const system_clock::time_point now = sys_days{year{2026} / December / 13} + minutes{30};
  struct Case {
    const wchar_t* last_opened;
    minutes offset;
    const wchar_t* text;
  };
  // now is 00:30 UTC on Dec 13. With India's +5:30, Dec 12 22:00 becomes Dec 13 03:30, so the
  // project counts as today. Nov 14 is 29 days back and still counted, while Nov 13 is 30 days
  // back and gets a date. With +3:00, Nov 12 22:00 is already Nov 13 locally. Any timestamp that
  // does not parse as a full, valid UTC time gives empty text.
  const Case cases[] = {
      {L"2026-12-13T00:10:00Z", minutes{0}, L"Opened today"},
      {L"2026-12-14T08:00:00Z", minutes{0}, L"Opened today"},  // the clock was ahead then
      {L"2026-12-12T23:30:00Z", minutes{0}, L"Opened yesterday"},
      {L"2026-12-12T23:30:00Z", minutes{-5 * 60}, L"Opened today"},       // New York: 18:30 and 19:30
      {L"2026-12-12T23:30:00Z", minutes{+1 * 60}, L"Opened today"},       // Paris: 00:30 and 01:30
      {L"2026-12-12T22:50:00Z", minutes{+1 * 60}, L"Opened yesterday"},   // Paris: 23:50 and 01:30
      {L"2026-12-12T22:00:00Z", minutes{+5 * 60 + 30}, L"Opened today"},  // India: 03:30 and 06:00
      {L"2026-11-14T12:00:00Z", minutes{0}, L"Opened 29 days ago"},
      {L"2026-11-13T12:00:00Z", minutes{0}, L"Opened on 2026-11-13"},
      {L"2026-11-12T22:00:00Z", minutes{+3 * 60}, L"Opened on 2026-11-13"},  // the local date
      {L"", minutes{0}, L""},
      {L"2026-02-30T00:00:00Z", minutes{0}, L""},  // edited by hand: no such day
      {L"2026-12-13T24:00:00Z", minutes{0}, L""},
      {L"2026-12-13", minutes{0}, L""},
      {L"yesterday", minutes{0}, L""},
      {L"2026-1x-01T00:00:00Z", minutes{0}, L""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.text, last_opened_text(c.last_opened, now, c.offset))
        << std::wstring(c.last_opened).size() << " " << c.offset.count();
  }
}

// A different column starts ascending; clicking the same column again flips the direction.
TEST(ProjectViewTest, ClickingAHeaderSortsThenTurnsTheOrderRound) {
  ProjectViewOptions options;
  click_project_column(options, ProjectColumn::name);
  EXPECT_EQ(ProjectColumn::name, options.sort_by);
  EXPECT_FALSE(options.descending);
  click_project_column(options, ProjectColumn::name);
  EXPECT_TRUE(options.descending);
  click_project_column(options, ProjectColumn::path);
  EXPECT_EQ(ProjectColumn::path, options.sort_by);
  EXPECT_FALSE(options.descending);
}

}  // namespace
}  // namespace kst::testing
