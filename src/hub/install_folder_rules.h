#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue_entries.h"
#include "install/install_records.h"

// What may be deleted by an uninstall and where an install may go, decided
// once from the catalogue and the install records; the window and the
// command line both ask here and only show the answer.
namespace kst {

struct UninstallPlan {
  bool installed_by_hub = false;  // a record of the Hub's still holds for the editor
  std::wstring folder;            // the install folder that would be deleted
  std::wstring version;           // as recorded
  std::uint64_t size = 0;         // bytes in the folder (measured only when asked)
  // The registered editors that go with the folder (the chosen one, and the
  // same executable registered under another spelling), by index.
  std::vector<std::size_t> going;
  // Registered projects and other editors inside the folder: while there is
  // one, nothing is deleted.
  std::vector<std::wstring> blocking;
  // Why the editor cannot be uninstalled; empty when it can.
  std::wstring problem;
};

// The plan for uninstalling the editor at engine_index. measure_size walks
// the folder for its size (for the question shown before deleting).
UninstallPlan plan_uninstall(const std::vector<ProjectEntry>& projects,
                             const std::vector<EngineEntry>& engines,
                             const std::vector<InstallRecord>& records, std::size_t engine_index,
                             bool measure_size);

// What deleting takes: the folder, its size and every registered entry that
// goes with it.
std::wstring uninstall_details(const UninstallPlan& plan, const std::vector<EngineEntry>& engines);
// The command line's question before deleting: the details, then "Delete it?".
std::wstring uninstall_question(const UninstallPlan& plan, const std::vector<EngineEntry>& engines);
// The window's button that deletes: "Uninstall 4.3-stable (17.4 MB)".
std::wstring uninstall_button_label(const UninstallPlan& plan);

// A registered editor that already has a release's version.
struct InstalledVersion {
  std::size_t engine_index = 0;
  // Its install folder as the Hub's record names it; the folder of its
  // executable when the Hub did not install it.
  std::wstring folder;
};

// The first registered editor of exactly this version (its version text as
// detected, or as the Hub's record of its install has it: what uninstall
// takes too). An editor whose executable is gone does not count: installing
// the version again is how the user gets it back.
std::optional<InstalledVersion> find_installed_version(const std::vector<EngineEntry>& engines,
                                                       const std::vector<InstallRecord>& records,
                                                       std::wstring_view version);

// "4.3-stable is already installed at <folder>.", said alike by both front ends.
std::wstring already_installed_text(std::wstring_view version, const InstalledVersion& installed);

// Why an install of version may not make target: "<target> already holds
// 4.3-stable." when target is an install of that very version (the Hub's
// record of it, or an editor in it detected as that version, registered or
// not); else "<target> is inside the install of 4.3-stable" (a registered
// editor's install folder, or the folder of its executable when the Hub did
// not install it) or "<target> is inside the project <name>"; empty when
// nothing holds it.
std::wstring install_target_problem(const std::vector<ProjectEntry>& projects,
                                    const std::vector<EngineEntry>& engines,
                                    const std::vector<InstallRecord>& records, const std::wstring& target,
                                    std::wstring_view version);

}  // namespace kst
