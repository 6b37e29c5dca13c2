#include "cli/hub_command_line.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cwctype>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "catalogue/path_equality.h"
#include "cli/command_line_options.h"
#include "cli/console_output.h"
#include "hub/entry_lookup.h"
#include "hub/hub_state.h"
#include "hub/install_request.h"
#include "hub/open_plan.h"
#include "hub/release_install_job.h"
#include "install/local_archive.h"
#include "platform/cancel_token.h"
#include "platform/console.h"
#include "platform/file_identity.h"
#include "platform/paths.h"

namespace kst {

namespace {

using platform::ConsoleStream;

int failed(const std::wstring& text) {
  print_error(text + L"\n");
  return kExitFailed;
}

int usage_error(const std::wstring& problem, std::wstring_view command) {
  print_error(L"kestrune-hub: " + problem + L"\n" + usage_of(command));
  return kExitUsage;
}

std::wstring current_folder() {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::wstring(L".") : platform::path_text(folder);
}

// One project the word names, or a failure text.
std::optional<std::size_t> one_project(const HubState& state, const std::wstring& word,
                                       std::wstring& problem) {
  EntryChoice choice = find_project(state.projects, word);
  problem = std::move(choice.problem);
  return choice.index;
}

std::optional<std::size_t> one_editor(const HubState& state, const std::wstring& word, bool first_of_many,
                                      std::wstring& problem) {
  EntryChoice choice = find_editor(state.engines, word, first_of_many);
  problem = std::move(choice.problem);
  return choice.index;
}

std::wstring availability(bool available) { return available ? L"available" : L"missing"; }

int list_projects(const HubState& state, const CommandOptions& options) {
  if (options.has(L"--json")) {
    std::vector<std::wstring> objects;
    for (const ProjectEntry& project : state.projects) {
      objects.push_back(L"{\"name\": " + json_string(project.name) + L", \"project_root_path\": " +
                        json_string(project.project_root_path) + L", \"expected_engine_version\": " +
                        json_string(project.expected_engine_version.text) + L", \"available\": " +
                        json_bool(project.available) + L"}");
    }
    print(json_array(objects));
    return kExitSuccess;
  }
  if (state.projects.empty()) {
    print(L"No projects are registered.\n");
    return kExitSuccess;
  }
  std::vector<std::vector<std::wstring>> rows = {{L"NAME", L"VERSION", L"STATUS", L"FOLDER"}};
  for (const ProjectEntry& project : state.projects) {
    rows.push_back({project.name, engine_version_display_text(project.expected_engine_version),
                    availability(project.available), project.project_root_path});
  }
  print(table(rows));
  return kExitSuccess;
}

int list_editors(const HubState& state, const CommandOptions& options) {
  if (options.has(L"--json")) {
    std::vector<std::wstring> objects;
    for (const EngineEntry& engine : state.engines) {
      objects.push_back(L"{\"display_name\": " + json_string(engine.display_name) +
                        L", \"editor_exe_path\": " + json_string(engine.editor_exe_path) +
                        L", \"engine_version\": " + json_string(engine.engine_version.text) +
                        L", \"available\": " + json_bool(engine.available) + L"}");
    }
    print(json_array(objects));
    return kExitSuccess;
  }
  if (state.engines.empty()) {
    print(L"No editors are registered.\n");
    return kExitSuccess;
  }
  std::vector<std::vector<std::wstring>> rows = {{L"NAME", L"VERSION", L"STATUS", L"EXECUTABLE"}};
  for (const EngineEntry& engine : state.engines) {
    rows.push_back({engine.display_name, engine_version_display_text(engine.engine_version),
                    availability(engine.available), engine.editor_exe_path});
  }
  print(table(rows));
  return kExitSuccess;
}

int projects_command(HubState& state, const CommandOptions& options) {
  std::wstring error;
  if (options.words.empty()) {
    return list_projects(state, options);
  }
  if (options.words[0] == L"add" && options.words.size() == 2) {
    if (!state.register_project(absolute_path(options.words[1]), error)) {
      return failed(error);
    }
    const ProjectEntry& added = state.projects.back();
    print(L"Project added: " + added.name + L" (" + added.project_root_path + L")\n");
    return kExitSuccess;
  }
  if (options.words[0] == L"remove" && options.words.size() == 2) {
    const std::optional<std::size_t> index = one_project(state, options.words[1], error);
    if (!index) {
      return failed(error);
    }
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

// The feed's channels in the order an install searches them.
struct NamedChannel {
  const wchar_t* name;
  const std::vector<ReleaseInfo>* releases;
};

std::vector<NamedChannel> channels_of(const ReleaseChannels& feed) {
  return {{L"official", &feed.releases}, {L"pre-release", &feed.pre_releases}, {L"archive", &feed.archive}};
}

bool known_channel(const std::optional<std::wstring>& channel) {
  return !channel || *channel == L"official" || *channel == L"pre-release" || *channel == L"archive";
}

// The feed, fetched with Ctrl+C watched; false with the failure's exit code.
bool fetch_feed(const HubState& state, ReleaseChannels& feed, int& exit_code) {
  auto cancel = std::make_shared<platform::CancelToken>();
  std::wstring error;
  bool fetched = false;
  {
    const InterruptWatch watch(cancel);
    fetched = state.release_feed.fetch_release_channels(state.api_base_url, feed, error, cancel.get());
  }
  if (fetched) {
    return true;
  }
  if (cancel->requested()) {
    print_error(L"Canceled.\n");
    exit_code = kExitCancelled;
  } else {
    exit_code = failed(error);
  }
  return false;
}

std::wstring tags_of(const ReleaseInfo& release) {
  std::wstring tags;
  if (release.recommended) {
    tags = L"Recommended";
  }
  if (release.lts) {
    tags += tags.empty() ? L"LTS" : L", LTS";
  }
  return tags.empty() ? std::wstring(L"Standard") : tags;
}

int releases_command(const HubState& state, const CommandOptions& options) {
  const std::optional<std::wstring> only = options.value(L"--channel");
  if (!known_channel(only) || !options.words.empty()) {
    return usage_error(L"releases takes --channel official|pre-release|archive and --json.", L"releases");
  }
  ReleaseChannels feed;
  int exit_code = kExitSuccess;
  if (!fetch_feed(state, feed, exit_code)) {
    return exit_code;
  }
  std::vector<std::wstring> objects;
  std::vector<std::vector<std::wstring>> rows = {{L"CHANNEL", L"VERSION", L"TAGS", L"URL"}};
  for (const NamedChannel& channel : channels_of(feed)) {
    if (only && *only != channel.name) {
      continue;
    }
    for (const ReleaseInfo& release : *channel.releases) {
      objects.push_back(L"{\"channel\": " + json_string(channel.name) + L", \"version\": " +
                        json_string(release.version) + L", \"url\": " + json_string(release.url) +
                        L", \"sha256\": " + json_string(release.sha256) + L", \"recommended\": " +
                        json_bool(release.recommended) + L", \"lts\": " + json_bool(release.lts) + L"}");
      rows.push_back({channel.name, release.version, tags_of(release), release.url});
    }
  }
  if (options.has(L"--json")) {
    print(json_array(objects));
  } else if (objects.empty()) {
    print(L"No releases available in this channel.\n");
  } else {
    print(table(rows));
  }
  return kExitSuccess;
}

// Runs the install road with progress and Ctrl+C, and reports its end.
int run_install(HubState& state, InstallRequest request, const std::optional<std::wstring>& into,
                bool quiet) {
  const std::wstring parent = into ? absolute_path(*into) : default_install_parent(state, current_folder());
  request.install_dir = install_dir_for(parent, request.release.version);
  const std::wstring& install_dir = request.install_dir;
  if (const std::wstring problem = state.install_target_problem(install_dir); !problem.empty()) {
    return failed(problem);
  }
  if (!quiet) {
    print(L"Installing " + request.release.version + L" to " + install_dir + L"\n");
  }
  ProgressPrinter printer(quiet);
  auto cancel = std::make_shared<platform::CancelToken>();
  ReleaseInstallOutcome outcome;
  {
    const InterruptWatch watch(cancel);
    outcome = state.install_and_register(
        request, [&printer](const ReleaseInstallProgress& progress) { printer.report(progress); }, cancel);
  }
  printer.finish();
  if (outcome.result.cancelled) {
    print_error(outcome.result.message + L"\n");
    return kExitCancelled;
  }
  if (!outcome.success) {
    return failed(outcome.error_text);
  }
  if (!quiet) {
    print(L"Installed " + request.release.version + L" to " + install_dir +
          (outcome.result.verified ? L"" : L" (not verified: no SHA-256 was given)") + L"\n");
  }
  return kExitSuccess;
}

int install_from_file(HubState& state, const CommandOptions& options) {
  const std::optional<std::wstring> file = options.value(L"--file");
  const std::optional<std::wstring> version = options.value(L"--version");
  if (!options.words.empty() || !version || options.value(L"--channel")) {
    return usage_error(L"install --file needs --version VERSION and takes no release name.", L"install");
  }
  DigestChoice choice;
  choice.typed = options.value(L"--sha256");
  choice.install_unverified = options.has(L"--no-verify");
  if (choice.typed && choice.install_unverified) {
    return usage_error(L"--sha256 and --no-verify exclude each other.", L"install");
  }
  const ArchiveInstallPlan plan = plan_archive_install(absolute_path(*file), *version, choice);
  switch (plan.verdict) {
    case ArchiveInstallPlan::Verdict::ready:
      break;
    case ArchiveInstallPlan::Verdict::no_version:
      return usage_error(L"install --file needs --version VERSION and takes no release name.", L"install");
    case ArchiveInstallPlan::Verdict::bad_digest:
      return usage_error(L"--sha256 must be 64 hexadecimal digits.", L"install");
    case ArchiveInstallPlan::Verdict::bad_file_beside:
      return failed(plan.problem);
    case ArchiveInstallPlan::Verdict::ask_user:
      return failed(plan.problem + L" Give --sha256 HEX, or --no-verify to install it without verifying.");
  }
  return run_install(state, archive_install_request(plan.archive, {}), options.value(L"--into"),
                     options.has(L"--quiet"));
}

int install_command(HubState& state, const CommandOptions& options) {
  if (options.value(L"--file")) {
    return install_from_file(state, options);
  }
  const std::optional<std::wstring> only = options.value(L"--channel");
  if (options.words.size() != 1 || !known_channel(only) || options.value(L"--version") ||
      options.value(L"--sha256") || options.has(L"--no-verify")) {
    return usage_error(L"install takes one VERSION (or --file ARCHIVE --version VERSION).", L"install");
  }
  ReleaseChannels feed;
  int exit_code = kExitSuccess;
  if (!fetch_feed(state, feed, exit_code)) {
    return exit_code;
  }
  const std::wstring& wanted = options.words[0];
  for (const NamedChannel& channel : channels_of(feed)) {
    if (only && *only != channel.name) {
      continue;
    }
    for (const ReleaseInfo& release : *channel.releases) {
      if (release.version == wanted) {
        return run_install(state, {release, std::nullopt, {}}, options.value(L"--into"),
                           options.has(L"--quiet"));
      }
    }
  }
  return failed(L"The feed has no release " + wanted + (only ? L" in the " + *only + L" channel." : L"."));
}

int uninstall_command(HubState& state, const CommandOptions& options) {
  if (options.words.size() != 1) {
    return usage_error(L"uninstall takes one VERSION or EXE.", L"uninstall");
  }
  const std::wstring& word = options.words[0];
  const std::vector<std::size_t> found =
      find_editors_to_uninstall(state.engines, state.install_records(), word);
  if (found.empty()) {
    return failed(L"No registered editor matches " + word);
  }
  if (found.size() > 1) {
    std::wstring text =
        L"More than one registered editor matches " + word + L"; name its executable instead:";
    for (const std::size_t i : found) {
      text += L"\n  " + state.engines[i].engine_version.text + L"  " + state.engines[i].editor_exe_path;
    }
    print_error(text + L"\n");
    return kExitUsage;
  }
  const UninstallPlan plan = state.plan_uninstall(found.front(), true);
  if (!plan.problem.empty()) {
    return failed(plan.problem);
  }
  if (!confirmed(uninstall_question(plan, state.engines), options.has(L"--yes"))) {
    return failed(L"Nothing was deleted. Uninstalling deletes " + plan.folder +
                  L"; confirm at a terminal or give --yes.");
  }
  std::wstring error;
  if (!state.uninstall_engine(found.front(), error)) {
    return failed(error);
  }
  print(L"Uninstalled " + plan.version + L": " + plan.folder + L" deleted.\n");
  return kExitSuccess;
}

// "kestrune-hub install 4.2.3-stable" when the feed has the release the
// project expects; empty without it (or without a network).
std::wstring install_suggestion(const HubState& state, std::size_t project, std::size_t editor) {
  ReleaseFeedClient client = state.release_feed;
  client.limits.connect_timeout = std::chrono::seconds(5);
  client.limits.deadline = std::chrono::seconds(10);
  ReleaseChannels feed;
  std::wstring ignored;
  if (!client.fetch_release_channels(state.api_base_url, feed, ignored)) {
    return {};
  }
  const OpenPlan plan = plan_open(state, project, editor, &feed);
  return plan.offer ? L"kestrune-hub install " + plan.offer->release.version : std::wstring();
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
  std::optional<std::size_t> chosen;
  if (const std::optional<std::wstring> named = options.value(L"--editor")) {
    chosen = one_editor(state, *named, true, error);
    if (!chosen) {
      return failed(error);
    }
  }
  const OpenPlan plan = plan_open(state, *project, chosen, nullptr);
  if (plan.verdict == OpenVerdict::refused) {
    return failed(plan.text);
  }
  if (plan.verdict == OpenVerdict::confirm) {
    print_error(plan.text + L"\n");
    if (plan.no_editor_fits) {
      const std::wstring suggestion = install_suggestion(state, *project, plan.editor);
      if (!suggestion.empty()) {
        print_error(L"The editor it expects can be installed with: " + suggestion + L"\n");
      }
    }
    if (!confirmed(L"Open it anyway?", options.has(L"--yes"))) {
      return failed(L"Not opened. Confirm at a terminal or give --yes to open it anyway.");
    }
  }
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
    editor = default_editor(state.engines, EngineVersion{});
  }
  if (!state.create_project(editor, error)) {
    return failed(error);
  }
  print(L"Started the project manager of " + state.engines[*editor].display_name + L".\n");
  return kExitSuccess;
}

struct CommandSpec {
  std::set<std::wstring> flags;
  std::set<std::wstring> valued;
  std::function<int(HubState&, const CommandOptions&)> run;
};

const std::map<std::wstring, CommandSpec>& commands() {
  static const std::map<std::wstring, CommandSpec> table = {
      {L"projects", {{L"--json"}, {}, projects_command}},
      {L"editors", {{L"--json"}, {}, editors_command}},
      {L"releases", {{L"--json"}, {L"--channel"}, releases_command}},
      {L"install",
       {{L"--quiet", L"--no-verify"},
        {L"--into", L"--channel", L"--file", L"--version", L"--sha256"},
        install_command}},
      {L"uninstall", {{L"--yes"}, {}, uninstall_command}},
      {L"open", {{L"--yes"}, {L"--editor"}, open_command}},
      {L"new-project", {{}, {L"--editor"}, new_project_command}},
  };
  return table;
}

// Listings show the catalogue and change nothing: they never write it.
bool only_reads(const std::wstring& command, const CommandOptions& options) {
  return command == L"releases" ||
         ((command == L"projects" || command == L"editors") && options.words.empty());
}

// The command on the checked catalogue; Ctrl+C while it waits for another
// program's change ends it with nothing changed.
int run_command(const std::wstring& command, const CommandSpec& entry, const CommandOptions& options) {
  const bool reads_only = only_reads(command, options);
  HubState state(reads_only ? CatalogueCheck::read_only : CatalogueCheck::deferred);
  if (!state.startup_problem.empty()) {
    return failed(state.startup_problem);
  }
  auto interrupted = std::make_shared<platform::CancelToken>();
  const InterruptWatch watch(interrupted);
  state.lock_wait_cancel = interrupted.get();
  int exit_code = kExitSuccess;
  std::wstring error;
  if (!reads_only && !state.check_catalogue(error)) {
    exit_code = failed(error);
  } else {
    exit_code = entry.run(state, options);
  }
  const std::wstring notice = state.take_settings_notice();
  if (!notice.empty()) {
    print_error(notice + L"\n");
  }
  return exit_code != kExitSuccess && interrupted->requested() ? kExitCancelled : exit_code;
}

}  // namespace

std::wstring json_string(std::wstring_view text) {
  std::wstring quoted = L"\"";
  for (const wchar_t c : text) {
    switch (c) {
      case L'"':
        quoted += L"\\\"";
        break;
      case L'\\':
        quoted += L"\\\\";
        break;
      case L'\n':
        quoted += L"\\n";
        break;
      case L'\r':
        quoted += L"\\r";
        break;
      case L'\t':
        quoted += L"\\t";
        break;
      default:
        if (static_cast<unsigned long>(c) < 0x20) {
          wchar_t escaped[8] = {};
          static constexpr wchar_t kHex[] = L"0123456789abcdef";
          escaped[0] = L'\\';
          escaped[1] = L'u';
          escaped[2] = L'0';
          escaped[3] = L'0';
          escaped[4] = kHex[(c >> 4) & 0xF];
          escaped[5] = kHex[c & 0xF];
          quoted += escaped;
        } else {
          quoted.push_back(c);
        }
    }
  }
  quoted += L"\"";
  return quoted;
}

int run_hub_command_line(const std::vector<std::wstring>& arguments) {
  platform::catch_interrupts();
  if (arguments.empty()) {
    print_error(kCommandLineUsage);
    return kExitUsage;
  }
  const std::wstring& command = arguments[0];
  const bool help = command == L"--help" || command == L"-h" || command == L"help";
  if ((help || command == L"--version") && arguments.size() > 1) {
    return usage_error(command + L" takes nothing after it: " + arguments[1] + L".", L"");
  }
  if (help) {
    print(kCommandLineUsage);
    return kExitSuccess;
  }
  if (command == L"--version") {
    print(std::wstring(kCommandLineProgramName) + L" " + KST_VERSION + L"\n");
    return kExitSuccess;
  }
  const auto found = commands().find(command);
  if (found == commands().end()) {
    return usage_error(L"unknown command " + command + L".", L"");
  }
  if (std::find(arguments.begin() + 1, arguments.end(), L"--help") != arguments.end()) {
    print(usage_of(command));
    return kExitSuccess;
  }
  CommandOptions options;
  std::wstring problem;
  if (!parse_options(arguments, 1, found->second.flags, found->second.valued, options, problem)) {
    return usage_error(problem, command);
  }
  return run_command(command, found->second, options);
}

}  // namespace kst
