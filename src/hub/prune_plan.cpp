/*
 * Decides which editors the Hub installed a prune would remove, and carries it out. plan_prune
 * makes one item per distinct install record among the registered editors. An item stays marked to
 * go unless it is kept: first because a project pins it, then because it is among the `keep`
 * newest of a major.minor some project expects. Items still set to go are checked against
 * plan_uninstall; each is either blocked with its reason or adds its size to bytes_freed.
 * prune_summary turns the plan into text. carry_out_prune uninstalls the items that go through
 * HubState.
 */
#include "hub/prune_plan.h"

#include <algorithm>
#include <map>
#include <utility>

#include "catalogue/engine_version.h"
#include "hub/entry_lookup.h"
#include "hub/hub_state.h"
#include "hub/install_folder_rules.h"
#include "install/editor_uninstall.h"

namespace kst {

namespace {

// An editor the Hub installed, with the version it is ranked by.
struct Installed {
  // This is the item's position in plan.items. Items are added in engine order, so it also serves
  // as the catalogue-order tie-break in newer.
  std::size_t item = 0;  // in the plan's items
  const InstallRecord* record = nullptr;
  EngineVersion version;
  bool release = false;  // no pre-release status ("-stable" or none)
};

EngineVersion ranked_version(const EngineEntry& engine, const InstallRecord& record) {
  // The record names what was installed; the detected version stands in
  // when the record's text holds none.
  const EngineVersion recorded = parse_engine_version(record.version);
  // A record version that does not parse falls back to the version found on the editor.
  return recorded.valid ? recorded : engine.engine_version;
}

bool is_release(const InstallRecord& record) {
  const std::optional<VersionRun> run = find_version_run(record.version);
  // A record with no version run, or a run without a status, counts as a release; any status other
  // than "stable" does not.
  return !run || !run->status || *run->status == L"stable";
}

// Newest first: the higher patch, then a release before a pre-release, then
// the catalogue's order.
bool newer(const Installed& a, const Installed& b) {
  // Only the patch is compared, because callers rank editors within one major.minor. Example:
  // 4.1.3 sorts before 4.1.2.
  if (a.version.patch != b.version.patch) {
    return a.version.patch > b.version.patch;
  }
  if (a.release != b.release) {
    return a.release;
  }
  return a.item < b.item;
}

std::wstring major_minor(const EngineVersion& version) {
  return std::to_wstring(version.major) + L"." + std::to_wstring(version.minor);
}

// The first reason to keep an editor is the one shown.
void keep_for(PruneItem& item, PruneVerdict verdict, const std::wstring& reason) {
  // Only an item still set to goes is changed. Because pins are applied first, a pin reason wins
  // over a newest reason.
  if (item.verdict == PruneVerdict::goes) {
    item.verdict = verdict;
    item.reason = reason;
  }
}

std::wstring item_line(const PruneItem& item) {
  std::wstring line = L"  " + item.version + L"  " + item.folder;
  // An unknown size is left out of the line instead of being shown as zero.
  if (item.size) {
    line += L"  (" + size_text(*item.size) + L")";
  }
  if (!item.reason.empty()) {
    line += L"  " + item.reason;
  }
  return line + L"\n";
}

}  // namespace

std::size_t PrunePlan::going() const {
  return static_cast<std::size_t>(std::count_if(
      items.begin(), items.end(), [](const PruneItem& item) { return item.verdict == PruneVerdict::goes; }));
}

PrunePlan plan_prune(const std::vector<ProjectEntry>& projects, const std::vector<EngineEntry>& engines,
                     const std::vector<InstallRecord>& records, std::size_t keep,
                     const std::vector<std::optional<std::uint64_t>>& sizes) {
  PrunePlan plan;
  std::vector<Installed> installed;
  for (std::size_t i = 0; i < engines.size(); ++i) {
    const InstallRecord* record = find_install_record(records, engines[i].editor_exe_path);
    // Another registration of an editor already listed is the same editor.
    if (record == nullptr || std::any_of(installed.begin(), installed.end(), [&](const Installed& other) {
          return other.record->identity == record->identity;
        })) {
      continue;
    }
    PruneItem item;
    item.engine_index = i;
    item.editor_exe_path = engines[i].editor_exe_path;
    item.version = record->version;
    item.folder = record->install_folder;
    // sizes is indexed by engine. A missing entry or nullopt means the size is unknown.
    item.size = i < sizes.size() ? sizes[i] : std::nullopt;
    // The item index is taken before the push, so it equals the item's position once pushed.
    installed.push_back(
        {plan.items.size(), record, ranked_version(engines[i], *record), is_release(*record)});
    plan.items.push_back(std::move(item));
  }

  for (const ProjectEntry& project : projects) {
    if (project.pinned_editor_exe_path.empty()) {
      continue;
    }
    const std::optional<std::size_t> pinned = find_registered_editor(engines, project.pinned_editor_exe_path);
    // The pin is resolved to its install record, so a pin keeps the item whatever registration of
    // that install it names.
    const InstallRecord* record =
        pinned ? find_install_record(records, engines[*pinned].editor_exe_path) : nullptr;
    for (const Installed& editor : installed) {
      if (record != nullptr && editor.record->identity == record->identity) {
        keep_for(plan.items[editor.item], PruneVerdict::pinned, L"pinned by " + project.name);
      }
    }
  }

  // Each major.minor a project expects, with the first project that does.
  std::map<std::pair<int, int>, std::wstring> expected;
  for (const ProjectEntry& project : projects) {
    if (project.expected_engine_version.valid) {
      // emplace keeps the first project's name for each major.minor, and the map visits lines in
      // ascending order.
      expected.emplace(
          std::pair{project.expected_engine_version.major, project.expected_engine_version.minor},
          project.name);
    }
  }
  for (const auto& [line, project_name] : expected) {
    std::vector<Installed> same_line;
    for (const Installed& editor : installed) {
      // Editors whose version is not valid never match a line, so they cannot be kept as newest.
      if (editor.version.valid && editor.version.major == line.first && editor.version.minor == line.second) {
        same_line.push_back(editor);
      }
    }
    std::sort(same_line.begin(), same_line.end(), newer);
    // Example: with keep 1 and installs 4.1.2 and 4.1.3, only 4.1.3 is kept for 4.1. With keep 0,
    // no editor is kept for being newest.
    for (std::size_t rank = 0; rank < same_line.size() && rank < keep; ++rank) {
      keep_for(plan.items[same_line[rank].item], PruneVerdict::newest,
               L"newest " + major_minor(same_line[rank].version) + L" for " + project_name);
    }
  }

  for (PruneItem& item : plan.items) {
    if (item.verdict != PruneVerdict::goes) {
      continue;
    }
    // The uninstall's own rules decide whether it may go at all.
    const UninstallPlan uninstall = plan_uninstall(projects, engines, records, item.engine_index, false);
    if (!uninstall.problem.empty()) {
      item.verdict = PruneVerdict::blocked;
      item.reason = uninstall.problem;
    } else {
      // Only items that will go add to bytes_freed; an unknown size adds nothing.
      plan.bytes_freed += item.size.value_or(0);
    }
  }
  return plan;
}

std::wstring prune_action(PruneVerdict verdict) {
  switch (verdict) {
    case PruneVerdict::goes:
      return L"remove";
    case PruneVerdict::pinned:
    case PruneVerdict::newest:
      return L"keep";
    case PruneVerdict::blocked:
      return L"skip";
  }
  // This is reached only for a value outside the listed enumerators.
  return L"keep";
}

std::wstring prune_summary(const PrunePlan& plan) {
  std::wstring going;
  std::wstring kept;
  std::wstring skipped;
  for (const PruneItem& item : plan.items) {
    switch (item.verdict) {
      case PruneVerdict::goes:
        going += item_line(item);
        break;
      case PruneVerdict::pinned:
      case PruneVerdict::newest:
        kept += item_line(item);
        break;
      case PruneVerdict::blocked:
        skipped += item_line(item);
        break;
    }
  }
  const std::size_t count = plan.going();
  // The count chooses between "editor" and "editors".
  std::wstring text = count == 0
                          ? std::wstring(L"No editor the Hub installed can be removed.\n")
                          : L"Removes " + std::to_wstring(count) + (count == 1 ? L" editor" : L" editors") +
                                L", freeing " + size_text(plan.bytes_freed) + L":\n" + going;
  if (!kept.empty()) {
    text += L"Keeps:\n" + kept;
  }
  if (!skipped.empty()) {
    text += L"Skips (cannot be uninstalled):\n" + skipped;
  }
  return text;
}

std::vector<PruneRemoval> carry_out_prune(HubState& state, const PrunePlan& plan) {
  std::vector<PruneRemoval> removals;
  for (const PruneItem& item : plan.items) {
    if (item.verdict != PruneVerdict::goes) {
      continue;
    }
    PruneRemoval removal{item, false, {}};
    // Indices move as editors go: each is found again by its executable.
    const std::optional<std::size_t> index = find_registered_editor(state.engines, item.editor_exe_path);
    if (!index) {
      removal.error = L"The editor is no longer registered.";
    } else {
      // uninstall_engine's result says whether the editor went; on failure, its message is left in
      // removal.error.
      removal.removed = state.uninstall_engine(*index, removal.error);
    }
    removals.push_back(std::move(removal));
  }
  return removals;
}

}  // namespace kst
