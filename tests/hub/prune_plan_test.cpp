// Which editors the Hub installed a clean-up removes: a table of catalogues
// with real install folders (their records hold only for what is on disk).
#include "hub/prune_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "catalogue/engine_version.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

using testing::TempDir;
using testing::write_file;

class PrunePlanTest : public ::testing::Test {
 protected:
  // An editor the Hub installed (with its record) or one registered by hand.
  void editor(const std::wstring& version, bool by_hub = true) {
    const std::wstring folder = temp_ / (L"Editors/kestrune-" + version);
    const std::wstring exe = platform::join_path(folder, L"kestrune.editor.exe");
    ASSERT_TRUE(write_file(exe, "MZ"));
    EngineEntry engine;
    engine.display_name = L"kestrune-" + version;
    engine.editor_exe_path = exe;
    engine.engine_version = parse_engine_version(version);
    engine.available = true;
    engines_.push_back(engine);
    if (by_hub) {
      InstallRecord record;
      record.install_folder = folder;
      record.version = version;
      record.editor_exe_path = exe;
      ASSERT_TRUE(platform::read_file_identity(folder, record.identity));
      records_.push_back(record);
    }
  }

  // A project expecting version; pinned names the editor's version it was
  // last opened with (its executable written another way), inside puts the
  // project in that editor's folder.
  void project(const std::wstring& name, const std::wstring& version, const std::wstring& pinned = {},
               const std::wstring& inside = {}) {
    ProjectEntry entry;
    entry.name = name;
    entry.project_root_path =
        inside.empty() ? temp_ / (L"Games/" + name) : temp_ / (L"Editors/kestrune-" + inside + L"/" + name);
    ASSERT_TRUE(write_file(entry.project_root_path + L"/project.godot", "config/name=\"x\"\n"));
    entry.expected_engine_version = parse_engine_version(version);
    entry.available = true;
    if (!pinned.empty()) {
      entry.pinned_editor_exe_path = temp_ / (L"Editors//kestrune-" + pinned + L"/./kestrune.editor.exe");
    }
    projects_.push_back(entry);
  }

  // Each listed editor's verdict by version.
  std::map<std::wstring, PruneVerdict> verdicts(std::size_t keep, PrunePlan* plan_out = nullptr) const {
    std::vector<std::optional<std::uint64_t>> sizes;
    for (std::size_t i = 0; i < engines_.size(); ++i) {
      sizes.emplace_back(std::uint64_t{1000} * (i + 1));
    }
    const PrunePlan plan = plan_prune(projects_, engines_, records_, keep, sizes);
    std::map<std::wstring, PruneVerdict> result;
    for (const PruneItem& item : plan.items) {
      result[item.version] = item.verdict;
    }
    if (plan_out != nullptr) {
      *plan_out = plan;
    }
    return result;
  }

  TempDir temp_;
  std::vector<EngineEntry> engines_;
  std::vector<InstallRecord> records_;
  std::vector<ProjectEntry> projects_;
};

TEST_F(PrunePlanTest, KeepsPinnedAndNewestOfExpectedLinesAndNeverListsHandRegistered) {
  using V = PruneVerdict;
  editor(L"4.3.1-stable");
  editor(L"4.3.2-stable");
  editor(L"4.3.3-beta");  // a pre-release of a later patch is still newer
  editor(L"4.2.1-stable");
  editor(L"4.2.2-stable");
  editor(L"4.1-stable");
  editor(L"3.5-stable");
  editor(L"4.0-stable", false);  // registered by hand, no project needs it
  project(L"Cat", L"4.3");
  project(L"Dog", L"4.2", L"4.2.1-stable");    // pinned to the older 4.2
  project(L"Old", L"3.5", {}, L"3.5-stable");  // kept inside an editor nobody else needs

  PrunePlan plan;
  EXPECT_EQ((std::map<std::wstring, V>{{L"4.3.1-stable", V::goes},
                                       {L"4.3.2-stable", V::goes},
                                       {L"4.3.3-beta", V::newest},
                                       {L"4.2.1-stable", V::pinned},
                                       {L"4.2.2-stable", V::newest},
                                       {L"4.1-stable", V::goes},
                                       {L"3.5-stable", V::newest}}),
            verdicts(1, &plan));
  // Sizes are 1000 * (catalogue position + 1): the first, second and sixth go.
  EXPECT_EQ(1000u + 2000u + 6000u, plan.bytes_freed);
  EXPECT_EQ(3u, plan.going());

  EXPECT_EQ((std::map<std::wstring, V>{{L"4.3.1-stable", V::goes},
                                       {L"4.3.2-stable", V::newest},
                                       {L"4.3.3-beta", V::newest},
                                       {L"4.2.1-stable", V::pinned},
                                       {L"4.2.2-stable", V::newest},
                                       {L"4.1-stable", V::goes},
                                       {L"3.5-stable", V::newest}}),
            verdicts(2));
}

TEST_F(PrunePlanTest, AReleaseRanksBeforeAPreReleaseOfTheSamePatchAndABlockedEditorIsSkipped) {
  editor(L"4.3-beta");
  editor(L"4.3-stable");
  editor(L"4.1-stable");
  project(L"Cat", L"4.3");
  // No project expects 4.1, but one lies inside its folder: the uninstall
  // would refuse, so the plan says so rather than promising it.
  project(L"Inside", L"4.3", {}, L"4.1-stable");
  PrunePlan plan;
  const std::map<std::wstring, PruneVerdict> found = verdicts(1, &plan);
  EXPECT_EQ(PruneVerdict::goes, found.at(L"4.3-beta"));
  EXPECT_EQ(PruneVerdict::newest, found.at(L"4.3-stable"));
  EXPECT_EQ(PruneVerdict::blocked, found.at(L"4.1-stable"));
  EXPECT_EQ(1000u, plan.bytes_freed);
  for (const PruneItem& item : plan.items) {
    if (item.version == L"4.1-stable") {
      EXPECT_NE(std::wstring::npos, item.reason.find(L"the project Inside")) << item.reason;
    }
  }
}

TEST_F(PrunePlanTest, WithoutProjectsEveryEditorTheHubInstalledGoesAndOnlyThose) {
  editor(L"4.3-stable");
  editor(L"4.2-stable", false);
  PrunePlan plan;
  EXPECT_EQ((std::map<std::wstring, PruneVerdict>{{L"4.3-stable", PruneVerdict::goes}}), verdicts(1, &plan));
  EXPECT_NE(std::wstring::npos, prune_summary(plan).find(L"Removes 1 editor, freeing 1000 bytes"))
      << prune_summary(plan);
}

}  // namespace
}  // namespace kst
