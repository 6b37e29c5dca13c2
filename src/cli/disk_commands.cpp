/*
 * Carries out the cache and prune commands over partial downloads and the editors this program
 * installed. Each command checks its words and options, then builds a listing or a plan through
 * the install and hub code. It prints the result as a table or a JSON array on standard output.
 * For prune, it then asks, removes the editors and reports what happened.
 */
#include "cli/disk_commands.h"

#include <optional>
#include <string>
#include <vector>

#include "cli/command_outcome.h"
#include "cli/console_output.h"
#include "hub/folder_size_cache.h"
#include "hub/prune_plan.h"
#include "install/editor_uninstall.h"
#include "install/partial_downloads.h"

namespace kst {

namespace {

// An unknown size is written as null rather than 0.
std::wstring json_size(const std::optional<std::uint64_t>& size) {
  return size ? std::to_wstring(*size) : std::wstring(L"null");
}

std::wstring json_text_or_null(const std::wstring& text) {
  return text.empty() ? std::wstring(L"null") : json_string(text);
}

int list_cache(const CommandOptions& options) {
  const std::vector<PartialDownload> parts = list_partial_downloads();
  if (options.has(L"--json")) {
    std::vector<std::wstring> objects;
    objects.reserve(parts.size());
    for (const PartialDownload& part : parts) {
      objects.push_back(L"{\"archive_path\": " + json_string(part.archive) + L", \"version\": " +
                        json_text_or_null(part.version) + L", \"size_bytes\": " + std::to_wstring(part.size) +
                        L", \"age_seconds\": " + std::to_wstring(part.age.count()) + L", \"in_use\": " +
                        json_bool(part.in_use) + L"}");
    }
    print(json_array(objects));
    return kExitSuccess;
  }
  if (parts.empty()) {
    print(L"No partial downloads are kept.\n");
    return kExitSuccess;
  }
  std::vector<std::vector<std::wstring>> rows = {{L"VERSION", L"SIZE", L"AGE", L"STATUS", L"FILE"}};
  for (const PartialDownload& part : parts) {
    rows.push_back({part.version.empty() ? L"unknown" : part.version, size_text(part.size),
                    age_text(part.age), part.in_use ? L"in use" : L"kept", part.archive});
  }
  print(table(rows));
  print(L"\"kestrune-hub cache clean\" frees " + size_text(freeable_bytes(parts)) + L".\n");
  return kExitSuccess;
}

int clean_cache() {
  const PartialDownloadCleaning cleaning = clean_partial_downloads();
  const std::wstring text = cleaning_text(cleaning) + L"\n";
  // If any file could not be removed, the whole report goes to standard error and the exit is 1.
  if (!cleaning.failed.empty()) {
    print_error(text);
    return kExitFailed;
  }
  print(text);
  return kExitSuccess;
}

std::wstring prune_json(const PrunePlan& plan, const std::vector<PruneRemoval>& removals) {
  std::vector<std::wstring> objects;
  objects.reserve(plan.items.size());
  for (const PruneItem& item : plan.items) {
    std::wstring action = prune_action(item.verdict);
    std::wstring reason = item.reason;
    // A removal for the same engine replaces the plan's verdict with removed or failed, and its
    // reason with the removal's error, so the array after an uninstall tells what happened.
    for (const PruneRemoval& removal : removals) {
      if (removal.item.engine_index == item.engine_index) {
        action = removal.removed ? L"removed" : L"failed";
        reason = removal.error;
      }
    }
    objects.push_back(L"{\"editor_exe_path\": " + json_string(item.editor_exe_path) + L", \"version\": " +
                      json_string(item.version) + L", \"install_folder\": " + json_string(item.folder) +
                      L", \"size_bytes\": " + json_size(item.size) + L", \"action\": " + json_string(action) +
                      L", \"reason\": " + json_string(reason) + L"}");
  }
  return json_array(objects);
}

}  // namespace

int cache_command(HubState& /*state*/, const CommandOptions& options) {
  if (options.words.empty()) {
    return list_cache(options);
  }
  // clean takes no --json; only the listing does. The state is not used by either.
  if (options.words.size() == 1 && options.words[0] == L"clean" && !options.has(L"--json")) {
    return clean_cache();
  }
  return usage_error(L"cache takes clean or nothing (--json only for the listing).", L"cache");
}

int prune_command(HubState& state, const CommandOptions& options) {
  if (!options.words.empty()) {
    return usage_error(L"prune takes only options.", L"prune");
  }
  std::size_t keep = 1;
  if (const std::optional<std::wstring> given = options.value(L"--keep")) {
    // At most four digits keeps std::stoul in range, and zero is refused, so keep runs from 1 to
    // 9999; "0012" passes as 12.
    if (given->empty() || given->size() > 4 ||
        given->find_first_not_of(L"0123456789") != std::wstring::npos || std::stoul(*given) == 0) {
      return usage_error(L"--keep takes a whole number from 1 on.", L"prune");
    }
    keep = std::stoul(*given);
  }
  const bool json = options.has(L"--json");
  const std::vector<InstallRecord> records = state.install_records();
  const PrunePlan plan = plan_prune(
      state.projects, state.engines, records, keep,
      installed_editor_sizes(state.engines, records, folder_sizes_path(state.settings_file_path())));
  // A plan with nothing to remove is shown like a dry run, with no question asked. The exit is 3
  // only when --dry-run found something that would go.
  if (options.has(L"--dry-run") || plan.going() == 0) {
    print(json ? prune_json(plan, {}) : prune_summary(plan));
    return options.has(L"--dry-run") && plan.going() > 0 ? kExitPending : kExitSuccess;
  }
  // In JSON mode the summary is skipped, so standard output holds only the final array.
  if (!json) {
    print(prune_summary(plan));
  }
  // Without --yes and with no terminal to ask, nothing is removed and the command fails.
  if (!confirmed(L"Uninstall them?", options.has(L"--yes"))) {
    return failed(L"Nothing was removed. Confirm at a terminal or give --yes.");
  }
  const std::vector<PruneRemoval> removals = carry_out_prune(state, plan);
  std::wstring failures;
  for (const PruneRemoval& removal : removals) {
    if (removal.removed && !json) {
      print(L"Uninstalled " + removal.item.version + L": " + removal.item.folder + L" deleted.\n");
    } else if (!removal.removed) {
      // Failures are joined one per line and reported together at the end; with --json, the array
      // on standard output also shows them as failed.
      failures += (failures.empty() ? L"" : L"\n") + removal.item.version + L": " + removal.error;
    }
  }
  if (json) {
    print(prune_json(plan, removals));
  }
  // Any failed removal makes the exit 1, even when other removals succeeded.
  return failures.empty() ? kExitSuccess : failed(failures);
}

}  // namespace kst
