#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// Why an install may not make target: "<target> is inside the install of
// 4.3-stable" (a registered editor's install folder, or the folder of its
// executable when the Hub did not install it) or "<target> is inside the
// project <name>"; empty when nothing registered holds it.
std::wstring install_target_problem(const std::vector<ProjectEntry>& projects,
                                    const std::vector<EngineEntry>& engines,
                                    const std::vector<InstallRecord>& records, const std::wstring& target);

}  // namespace kst
