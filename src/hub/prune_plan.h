#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "install/install_records.h"

// Which editors the Hub installed that no registered project needs any
// more, decided once here; the window's "Clean up..." and `kestrune-hub
// prune` both show this answer and remove through the uninstall road.
namespace kst {

class HubState;

enum class PruneVerdict {
  goes,     // no project needs it: it is removed
  pinned,   // a project was last opened with it
  newest,   // among the newest patches of a major.minor a project expects
  blocked,  // it would go, but its uninstall is refused (a project inside it, ...)
};

// One editor the Hub installed (several registrations of the same
// executable are one editor, listed by the first).
struct PruneItem {
  std::size_t engine_index = 0;
  std::wstring editor_exe_path;
  std::wstring version;  // as the install record names it
  std::wstring folder;   // the install folder
  std::optional<std::uint64_t> size;
  PruneVerdict verdict = PruneVerdict::goes;
  // Why it stays ("pinned by Space Cat", "newest 4.3 for Space Cat") or
  // why its uninstall is refused; empty for one that goes.
  std::wstring reason;
};

struct PrunePlan {
  std::vector<PruneItem> items;   // every editor the Hub installed, in the catalogue's order
  std::uint64_t bytes_freed = 0;  // the sizes of those that go
  std::size_t going() const;
};

// The plan for keeping, of each major.minor a registered project expects,
// the newest keep editors the Hub installed (by patch number; a release
// before a pre-release of the same patch), and every editor a project is
// pinned to (compared as the catalogue compares editor paths). Editors
// registered by hand are not in it: they are never removed. sizes holds
// each engine's size (installed_editor_sizes), or is empty.
PrunePlan plan_prune(const std::vector<ProjectEntry>& projects, const std::vector<EngineEntry>& engines,
                     const std::vector<InstallRecord>& records, std::size_t keep,
                     const std::vector<std::optional<std::uint64_t>>& sizes);

// "remove", "keep" or "skip", as both front ends name a verdict.
std::wstring prune_action(PruneVerdict verdict);

// The lines that say what goes and what stays, and the space freed.
std::wstring prune_summary(const PrunePlan& plan);

// What removing one editor did.
struct PruneRemoval {
  PruneItem item;
  bool removed = false;
  std::wstring error;  // why not, when not
};

// Uninstalls every editor of the plan that goes, one by one through
// HubState::uninstall_engine (which plans each again under the catalogue's
// lock and refuses one that something blocks now); a failure is reported
// and the rest go on.
std::vector<PruneRemoval> carry_out_prune(HubState& state, const PrunePlan& plan);

}  // namespace kst
