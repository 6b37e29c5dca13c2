#include "cli/hub_command_line.h"

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "cli/association_commands.h"
#include "cli/catalogue_commands.h"
#include "cli/command_line_options.h"
#include "cli/console_output.h"
#include "cli/disk_commands.h"
#include "cli/feed_commands.h"
#include "cli/feed_key_commands.h"
#include "feed/feed_signature.h"
#include "hub/feed_origin.h"
#include "hub/hub_state.h"
#include "platform/backend.h"
#include "platform/cancel_token.h"
#include "platform/console.h"

namespace kst {

namespace {

// A command, its options, and what it runs on: the catalogue (HubState),
// only the releases feed, or nothing of the Hub's (a command of
// subcommands, which reads its own options and help).
struct CommandEntry {
  std::set<std::wstring> flags;
  std::set<std::wstring> valued;
  std::function<int(HubState&, const CommandOptions&)> run;
  std::function<int(const FeedOrigin&, const CommandOptions&)> run_on_feed;
  std::function<int(const std::vector<std::wstring>&)> run_subcommand;
};

const std::map<std::wstring, CommandEntry>& commands() {
  static const std::map<std::wstring, CommandEntry> table = {
      {L"projects", {{L"--json"}, {}, projects_command, nullptr, nullptr}},
      {L"editors", {{L"--json"}, {}, editors_command, nullptr, nullptr}},
      {L"releases", {{L"--json"}, {L"--channel"}, nullptr, releases_command, nullptr}},
      {L"install",
       {{L"--quiet", L"--no-verify", L"--json"},
        {L"--into", L"--channel", L"--file", L"--version", L"--sha256"},
        install_command,
        nullptr,
        nullptr}},
      {L"uninstall", {{L"--yes"}, {}, uninstall_command, nullptr, nullptr}},
      {L"open", {{L"--yes"}, {L"--editor"}, open_command, nullptr, nullptr}},
      {L"new-project", {{}, {L"--editor"}, new_project_command, nullptr, nullptr}},
      {L"feed", {{}, {}, nullptr, nullptr, feed_command}},
      {L"associate", {{}, {}, nullptr, nullptr, associate_command}},
      {L"cache", {{L"--json"}, {}, cache_command, nullptr, nullptr}},
      {L"prune", {{L"--dry-run", L"--yes", L"--json"}, {L"--keep"}, prune_command, nullptr, nullptr}},
  };
  return table;
}

// Listings show the catalogue and change nothing: they never write it.
bool only_reads(const std::wstring& command, const CommandOptions& options) {
  // The partial downloads are no part of the catalogue, and a dry run only
  // looks.
  return ((command == L"projects" || command == L"editors") && options.words.empty()) ||
         command == L"cache" || (command == L"prune" && options.has(L"--dry-run"));
}

// A command on the feed alone: no catalogue is read, locked or written.
int run_on_feed(const CommandEntry& entry, const CommandOptions& options) {
  const FeedOrigin origin = FeedOrigin::from_environment();
  if (!origin.problem.empty()) {
    return failed(origin.problem);
  }
  return entry.run_on_feed(origin, options);
}

// The command on the checked catalogue; Ctrl+C while it waits for another
// program's change ends it with nothing changed.
int run_command(const std::wstring& command, const CommandEntry& entry, const CommandOptions& options) {
  if (entry.run_on_feed) {
    return run_on_feed(entry, options);
  }
  const bool reads_only = only_reads(command, options);
  HubState state(reads_only ? CatalogueCheck::read_only : CatalogueCheck::deferred);
  if (!state.feed.problem.empty()) {
    return failed(state.feed.problem);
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
  if (const std::wstring told = state.take_settings_notice(); !told.empty()) {
    notice(told);
  }
  return exit_code != kExitSuccess && interrupted->requested() ? kExitCancelled : exit_code;
}

// kestrune-hub --version [--json]: the version, and for a script the JSON
// schema and what this build has.
int version_command(const std::vector<std::wstring>& rest) {
  if (rest.size() > 1 || (rest.size() == 1 && rest[0] != L"--json")) {
    return usage_error(L"--version takes nothing after it but --json: " + rest.back() + L".", L"");
  }
  if (rest.empty()) {
    print(std::wstring(kCommandLineProgramName) + L" " + KST_VERSION + L"\n");
    return kExitSuccess;
  }
  const platform::Backend backend = platform::backend();
  std::wstring names;
  for (const auto& [name, entry] : commands()) {
    names += (names.empty() ? L"" : L", ") + json_string(name);
  }
  print(L"{\"version\": " + json_string(KST_VERSION) + L", \"schema\": " +
        std::to_wstring(kJsonSchemaVersion) + L", \"features\": {\"backend\": " + json_string(backend.name) +
        L", \"http\": " + json_string(backend.http) + L", \"crypto\": " + json_string(backend.crypto) +
        L", \"signature_scheme\": " + json_string(kFeedSignatureScheme) + L", \"commands\": [" + names +
        L"]}}\n");
  return kExitSuccess;
}

}  // namespace

int run_hub_command_line(const std::vector<std::wstring>& arguments) {
  platform::catch_interrupts();
  if (arguments.empty()) {
    print_error(kCommandLineUsage);
    return kExitUsage;
  }
  const std::wstring& command = arguments[0];
  // A script that asked for JSON gets its failures as JSON too, the
  // command line's own mistakes included.
  report_as_json(std::find(arguments.begin() + 1, arguments.end(), L"--json") != arguments.end());
  const bool help = command == L"--help" || command == L"-h" || command == L"help";
  if (command == L"--version") {
    return version_command({arguments.begin() + 1, arguments.end()});
  }
  if (help && arguments.size() > 1) {
    return usage_error(command + L" takes nothing after it: " + arguments[1] + L".", L"");
  }
  if (help) {
    print(kCommandLineUsage);
    return kExitSuccess;
  }
  const auto found = commands().find(command);
  if (found == commands().end()) {
    return usage_error(L"unknown command " + command + L".", L"");
  }
  if (found->second.run_subcommand) {
    return found->second.run_subcommand({arguments.begin() + 1, arguments.end()});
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
