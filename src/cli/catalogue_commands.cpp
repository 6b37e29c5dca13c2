/*
 * Implements the catalogue subcommands: listing projects and editors as JSON or as a table, adding
 * and removing entries, opening a project and starting a new one. Each command takes the loaded
 * HubState and the parsed options, and picks its action from the leading words. A word naming an
 * entry becomes an index through one_project or one_editor, or a problem text. Changes go through
 * HubState methods that report failure in a wide string. Every path returns an exit code:
 * kExitSuccess, or the result of failed or usage_error.
 */
#include "cli/catalogue_commands.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_outcome.h"
#include "cli/console_output.h"
#include "hub/entry_lookup.h"
#include "hub/folder_size_cache.h"
#include "hub/open_plan.h"
#include "install/editor_uninstall.h"

namespace kst {

namespace {

// Turns a folder or name into the index of one project. The problem is overwritten on every call,
// even on success, so an earlier message in it is lost.
std::optional<std::size_t> one_project(const HubState& state, const std::wstring& word,
                                       std::wstring& problem) {
  EntryChoice choice = find_project(state.projects, word);
  problem = std::move(choice.problem);
  return choice.index;
}

// The same for editors. remove passes first_of_many as false, while --editor passes true.
std::optional<std::size_t> one_editor(const HubState& state, const std::wstring& word, bool first_of_many,
                                      std::wstring& problem) {
  EntryChoice choice = find_editor(state.engines, word, first_of_many);
  problem = std::move(choice.problem);
  return choice.index;
}

std::wstring availability(bool available) { return available ? L"available" : L"missing"; }

// One entry of a listing: its JSON object and its row of the table.
struct ListedEntry {
  std::wstring json;
  std::vector<std::wstring> row;
};

// A listing as JSON (--json), else as a table under heading, else the text
// for an empty catalogue.
int print_listing(const CommandOptions& options, const std::vector<ListedEntry>& entries,
                  std::vector<std::wstring> heading, const wchar_t* empty_text) {
  if (options.has(L"--json")) {
    std::vector<std::wstring> objects;
    objects.reserve(entries.size());
    for (const ListedEntry& entry : entries) {
      objects.push_back(entry.json);
    }
    print(json_array(objects));
  } else if (entries.empty()) {
    print(empty_text);
  } else {
    std::vector<std::vector<std::wstring>> rows = {std::move(heading)};
    for (const ListedEntry& entry : entries) {
      rows.push_back(entry.row);
    }
    print(table(rows));
  }
  return kExitSuccess;
}

int list_projects(const HubState& state, const CommandOptions& options) {
  std::vector<ListedEntry> entries;
  for (const ProjectEntry& project : state.projects) {
    // The JSON keys follow the settings file's project fields, plus available and the opened-with
    // record. Those two values go through json_string_or_null rather than json_string.
    entries.push_back({L"{\"name\": " + json_string(project.name) + L", \"project_root_path\": " +
                           json_string(project.project_root_path) + L", \"expected_engine_version\": " +
                           json_string(project.expected_engine_version.text) + L", \"available\": " +
                           json_bool(project.available) + L", \"editor_exe_path\": " +
                           json_string_or_null(project.pinned_editor_exe_path) + L", \"last_opened\": " +
                           json_string_or_null(project.last_opened) + L"}",
                       {project.name, engine_version_display_text(project.expected_engine_version),
                        availability(project.available), project.project_root_path}});
  }
  return print_listing(options, entries, {L"NAME", L"VERSION", L"STATUS", L"FOLDER"},
                       L"No projects are registered.\n");
}

int list_editors(const HubState& state, const CommandOptions& options) {
  // The size of each editor the Hub installed (none for one registered by
  // hand), from the cache beside settings.json when its folder is unchanged.
  const std::vector<std::optional<std::uint64_t>> sizes = installed_editor_sizes(
      state.engines, state.install_records(), folder_sizes_path(state.settings_file_path()));
  std::vector<ListedEntry> entries;
  for (std::size_t i = 0; i < state.engines.size(); ++i) {
    const EngineEntry& engine = state.engines[i];
    entries.push_back({L"{\"display_name\": " + json_string(engine.display_name) +
                           L", \"editor_exe_path\": " + json_string(engine.editor_exe_path) +
                           L", \"engine_version\": " + json_string(engine.engine_version.text) +
                           L", \"available\": " + json_bool(engine.available) + L", \"size_bytes\": " +
                           (sizes[i] ? std::to_wstring(*sizes[i]) : std::wstring(L"null")) + L"}",
                       {engine.display_name, engine_version_display_text(engine.engine_version),
                        availability(engine.available), sizes[i] ? size_text(*sizes[i]) : std::wstring(L"-"),
                        engine.editor_exe_path}});
  }
  return print_listing(options, entries, {L"NAME", L"VERSION", L"STATUS", L"SIZE", L"EXECUTABLE"},
                       L"No editors are registered.\n");
}

// "kestrune-hub install 4.2.3-stable" when the feed has the release the
// project expects; empty without it (or without a network).
std::wstring install_suggestion(const HubState& state, std::size_t project, std::size_t editor) {
  // Works on a copy, so the short limits (5 s to connect, 10 s in all) leave state.feed untouched.
  // A failed fetch gives no suggestion, and its error text is dropped because the suggestion is
  // only an extra.
  FeedOrigin origin = state.feed;
  origin.client.limits.connect_timeout = std::chrono::seconds(5);
  origin.client.limits.deadline = std::chrono::seconds(10);
  ReleaseChannels feed;
  std::wstring ignored;
  if (!origin.fetch(feed, ignored)) {
    return {};
  }
  // Unlike open_command's own plan, this one is given the feed, which is what can fill in
  // plan.offer.
  const OpenPlan plan = plan_open(state, project, editor, &feed);
  return plan.offer ? L"kestrune-hub install " + plan.offer->release.version : std::wstring();
}

}  // namespace

int projects_command(HubState& state, const CommandOptions& options) {
  std::wstring error;
  if (options.words.empty()) {
    return list_projects(state, options);
  }
  // Each subcommand needs exactly two words. "add A B" or a bare "remove" fall through to the
  // usage error.
  if (options.words[0] == L"add" && options.words.size() == 2) {
    if (!state.register_project(absolute_path(options.words[1]), error)) {
      return failed(error);
    }
    // Reads back() for the message, so it relies on register_project appending the new entry at
    // the end.
    const ProjectEntry& added = state.projects.back();
    print(L"Project added: " + added.name + L" (" + added.project_root_path + L")\n");
    return kExitSuccess;
  }
  if (options.words[0] == L"remove" && options.words.size() == 2) {
    const std::optional<std::size_t> index = one_project(state, options.words[1], error);
    if (!index) {
      return failed(error);
    }
    // Built before removal: after remove_project, *index may name another entry or none.
    const std::wstring removed =
        state.projects[*index].name + L" (" + state.projects[*index].project_root_path + L")";
    if (!state.remove_project(*index, error)) {
      return failed(error);
    }
    print(L"Project removed: " + removed + L"\n");
    return kExitSuccess;
  }
  return usage_error(L"projects takes add FOLDER, remove FOLDER|NAME or nothing.", L"projects");
}

int editors_command(HubState& state, const CommandOptions& options) {
  std::wstring error;
  if (options.words.empty()) {
    return list_editors(state, options);
  }
  if (options.words[0] == L"add" && options.words.size() == 2) {
    if (!state.register_engine(absolute_path(options.words[1]), error)) {
      return failed(error);
    }
    const EngineEntry& added = state.engines.back();
    print(L"Editor added: " + added.display_name + L" [" + engine_version_display_text(added.engine_version) +
          L"] (" + added.editor_exe_path + L")\n");
    return kExitSuccess;
  }
  if (options.words[0] == L"remove" && options.words.size() == 2) {
    // false here, unlike the --editor lookups below.
    const std::optional<std::size_t> index = one_editor(state, options.words[1], false, error);
    if (!index) {
      return failed(error);
    }
    const std::wstring removed =
        state.engines[*index].display_name + L" (" + state.engines[*index].editor_exe_path + L")";
    if (!state.remove_engine(*index, error)) {
      return failed(error);
    }
    print(L"Editor removed: " + removed + L"\n");
    return kExitSuccess;
  }
  return usage_error(L"editors takes add EXE, remove EXE|NAME or nothing.", L"editors");
}

int open_command(HubState& state, const CommandOptions& options) {
  if (options.words.size() != 1) {
    return usage_error(L"open takes one PROJECT (its folder or name).", L"open");
  }
  std::wstring error;
  const std::optional<std::size_t> project = one_project(state, options.words[0], error);
  if (!project) {
    return failed(error);
  }
  // Stays empty without --editor. plan_open then chooses, and plan.editor is the one used from
  // here on.
  std::optional<std::size_t> chosen;
  if (const std::optional<std::wstring> named = options.value(L"--editor")) {
    chosen = one_editor(state, *named, true, error);
    if (!chosen) {
      return failed(error);
    }
  }
  // No feed is passed here, so the plan needs no network. The feed is fetched only when confirming
  // and no editor fits.
  const OpenPlan plan = plan_open(state, *project, chosen, nullptr);
  if (plan.verdict == OpenVerdict::refused) {
    return failed(plan.text);
  }
  if (plan.verdict == OpenVerdict::confirm) {
    print_error(plan.text + L"\n");
    if (plan.no_editor_fits) {
      // plan.editor is passed as the editor for the suggestion's plan.
      const std::wstring suggestion = install_suggestion(state, *project, plan.editor);
      if (!suggestion.empty()) {
        print_error(L"The editor it expects can be installed with: " + suggestion + L"\n");
      }
    }
    // --yes answers the question ahead of time. Otherwise a refusal, or no terminal to answer at,
    // stops the open.
    if (!confirmed(L"Open it anyway?", options.has(L"--yes"))) {
      return failed(L"Not opened. Confirm at a terminal or give --yes to open it anyway.");
    }
  }
  // Opens with plan.editor, whether it was named with --editor or chosen by the plan.
  if (!state.open_project(*project, plan.editor, error)) {
    return failed(error);
  }
  print(L"Opened " + state.projects[*project].name + L" with " + state.engines[plan.editor].display_name +
        L".\n");
  return kExitSuccess;
}
int new_project_command(HubState& state, const CommandOptions& options) {
  if (!options.words.empty()) {
    return usage_error(L"new-project takes only --editor.", L"new-project");
  }
  std::wstring error;
  std::optional<std::size_t> editor;
  if (const std::optional<std::wstring> named = options.value(L"--editor")) {
    editor = one_editor(state, *named, true, error);
    if (!editor) {
      return failed(error);
    }
  }
  if (!editor) {
    // Without --editor, default_editor is asked with an empty EngineVersion, so no project's
    // version constrains the pick.
    editor = default_editor(state.engines, EngineVersion{});
  }
  if (!state.create_project(editor, error)) {
    return failed(error);
  }
  print(L"Started the project manager of " + state.engines[*editor].display_name + L".\n");
  return kExitSuccess;
}

}  // namespace kst
