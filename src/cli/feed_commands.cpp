/*
 * Implements the releases, install and uninstall commands. releases and install fetch the feed
 * through fetch_feed, which watches Ctrl+C and turns a failed fetch into an exit code. Both walk
 * the feed's channels in the order channels_of gives, and --channel can narrow that to one
 * channel. Every install, from the feed or from an archive given with --file, ends in run_install.
 * It picks the target folder, asks HubState whether that folder may be used, and runs
 * install_and_register with a progress printer and a cancel token. uninstall resolves its word to
 * exactly one registered editor, plans the removal, asks for confirmation, then deletes.
 */
#include "cli/feed_commands.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_outcome.h"
#include "cli/console_output.h"
#include "feed/feed_trust.h"
#include "hub/entry_lookup.h"
#include "hub/install_request.h"
#include "platform/cancel_token.h"
#include "platform/http.h"
#include "platform/text.h"

namespace kst {

namespace {

// The feed's channels in the order an install searches them.
struct NamedChannel {
  // The channel's name as --channel spells it and as the listing shows it.
  const wchar_t* name;
  // Points into the ReleaseChannels given to channels_of, so it is valid only while that feed
  // object lives.
  const std::vector<ReleaseInfo>* releases;
};

// The order official, pre-release, archive decides which release install takes when a version is
// in more than one channel, since the first match wins.
std::vector<NamedChannel> channels_of(const ReleaseChannels& feed) {
  return {{L"official", &feed.releases}, {L"pre-release", &feed.pre_releases}, {L"archive", &feed.archive}};
}

// An absent --channel means every channel; any name other than the three in channels_of is
// refused.
bool known_channel(const std::optional<std::wstring>& channel) {
  return !channel || *channel == L"official" || *channel == L"pre-release" || *channel == L"archive";
}

// The feed, fetched with Ctrl+C watched; false with the failure's exit code.
bool fetch_feed(const FeedOrigin& origin, ReleaseChannels& feed, int& exit_code) {
  auto cancel = std::make_shared<platform::CancelToken>();
  std::wstring error;
  std::wstring reason;
  bool fetched = false;
  {
    // The watch lives only in this block, so Ctrl+C is watched just while the fetch runs.
    const InterruptWatch watch(cancel);
    fetched = origin.fetch(feed, error, cancel.get(), &reason);
  }
  if (fetched) {
    return true;
  }
  // A cancelled fetch is recognised by the token rather than by the error text, so it gets the
  // cancelled exit code instead of a failure.
  if (cancel->requested()) {
    exit_code = cancelled(L"Canceled.");
  } else {
    // When a reason is given, it goes on its own line under the error.
    exit_code = failed(reason.empty() ? error : error + L"\n" + reason);
  }
  return false;
}

// Builds the TAGS column. Recommended and LTS together give "Recommended, LTS", LTS alone gives
// "LTS", and neither gives "Standard".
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

// How an install reports: lines for a person, JSON lines for a script, or
// nothing.
enum class InstallOutput { text, json, quiet };

// --json wins when --quiet is also given; with neither, the output is for a person.
InstallOutput install_output(const CommandOptions& options) {
  if (options.has(L"--json")) {
    return InstallOutput::json;
  }
  return options.has(L"--quiet") ? InstallOutput::quiet : InstallOutput::text;
}

// The last line of install --json: how it ended and what it made.
void print_install_result(const wchar_t* status, const std::wstring& version, const std::wstring& install_dir,
                          const std::wstring& editor_exe_path, bool verified, const std::wstring& message) {
  // The whole result is one line, so a script can read it as the final JSON line of the output.
  print(L"{\"result\": {\"status\": " + json_string(status) + L", \"version\": " + json_string(version) +
        L", \"install_dir\": " + json_string_or_null(install_dir) + L", \"editor_exe_path\": " +
        json_string_or_null(editor_exe_path) + L", \"verified\": " + json_bool(verified) +
        L", \"message\": " + json_string_or_null(message) + L"}}\n");
}

// An install that did not run to its end: the result line, then the failure.
int install_ended(InstallOutput output, const wchar_t* status, const std::wstring& version,
                  const std::wstring& install_dir, const std::wstring& text) {
  // Only JSON mode prints a result line here; text and quiet modes leave the message to cancelled
  // or failed.
  if (output == InstallOutput::json) {
    print_install_result(status, version, install_dir, L"", false, text);
  }
  // Only the status "cancelled" gives the cancelled exit code; any other status gives the failure
  // code.
  return std::wstring_view(status) == L"cancelled" ? cancelled(text) : failed(text);
}

// Runs the install road with progress and Ctrl+C, and reports its end.
int run_install(HubState& state, InstallRequest request, const std::optional<std::wstring>& into,
                InstallOutput output) {
  // Without --into, the parent comes from HubState's default for the current folder, and the
  // install goes into a per-version folder under that parent.
  const std::wstring parent = into ? absolute_path(*into) : default_install_parent(state, current_folder());
  request.install_dir = install_dir_for(parent, request.release.version);
  const std::wstring& install_dir = request.install_dir;
  const std::wstring& version = request.release.version;
  // The target is checked before anything is printed or downloaded, so a bad target fails with no
  // progress output.
  if (const std::wstring problem = state.install_target_problem(install_dir, version); !problem.empty()) {
    return install_ended(output, L"failed", version, install_dir, problem);
  }
  if (output == InstallOutput::text) {
    print(L"Installing " + version + L" to " + install_dir + L"\n");
  }
  // The printer's mode matches the output mode one for one.
  ProgressPrinter printer(output == InstallOutput::json    ? ProgressPrinter::Mode::json
                          : output == InstallOutput::quiet ? ProgressPrinter::Mode::quiet
                                                           : ProgressPrinter::Mode::text);
  auto cancel = std::make_shared<platform::CancelToken>();
  ReleaseInstallOutcome outcome;
  {
    // Ctrl+C is watched only while install_and_register runs, and the callback forwards every
    // progress report to the printer.
    const InterruptWatch watch(cancel);
    outcome = state.install_and_register(
        request, [&printer](const ReleaseInstallProgress& progress) { printer.report(progress); }, cancel);
  }
  // The progress output is closed before any outcome line is printed.
  printer.finish();
  // Cancellation is checked first, so a cancelled install is never reported as a plain failure.
  if (outcome.result.cancelled) {
    return install_ended(output, L"cancelled", version, install_dir, outcome.result.message);
  }
  if (!outcome.success) {
    return install_ended(output, L"failed", version, install_dir, outcome.error_text);
  }
  if (output == InstallOutput::json) {
    print_install_result(L"installed", version, install_dir, outcome.result.editor_exe_path,
                         outcome.result.verified, L"");
  } else if (output == InstallOutput::text) {
    // Text mode says when no SHA-256 was given; JSON mode reports the same thing as "verified":
    // false.
    print(L"Installed " + version + L" to " + install_dir +
          (outcome.result.verified ? L"" : L" (not verified: no SHA-256 was given)") + L"\n");
  }
  return kExitSuccess;
}

// Installs from a local archive. --version is required because no feed names the release, and
// --channel or a release name are refused.
int install_from_file(HubState& state, const CommandOptions& options) {
  const std::optional<std::wstring> file = options.value(L"--file");
  const std::optional<std::wstring> version = options.value(L"--version");
  if (!options.words.empty() || !version || options.value(L"--channel")) {
    return usage_error(L"install --file needs --version VERSION and takes no release name.", L"install");
  }
  DigestChoice choice;
  choice.typed = options.value(L"--sha256");
  choice.install_unverified = options.has(L"--no-verify");
  // Asking for a digest check and for no check at once is a usage error, raised before the archive
  // is planned.
  if (choice.typed && choice.install_unverified) {
    return usage_error(L"--sha256 and --no-verify exclude each other.", L"install");
  }
  // The plan weighs the archive path, the version and the digest choice; every verdict except
  // ready ends the command with its own message.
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
      // The plan's problem is followed by the two flags that would settle it.
      return failed(plan.problem + L" Give --sha256 HEX, or --no-verify to install it without verifying.");
  }
  // From here the archive goes through the same run_install as a release from the feed.
  return run_install(state, archive_install_request(plan.archive, {}), options.value(L"--into"),
                     install_output(options));
}

}  // namespace

int releases_command(const FeedOrigin& origin, const CommandOptions& options) {
  const std::optional<std::wstring> only = options.value(L"--channel");
  // --channel can narrow the listing to one channel, and any positional word is refused.
  if (!known_channel(only) || !options.words.empty()) {
    return usage_error(L"releases takes --channel official|pre-release|archive and --json.", L"releases");
  }
  ReleaseChannels feed;
  int exit_code = kExitSuccess;
  if (!fetch_feed(origin, feed, exit_code)) {
    return exit_code;
  }
  std::vector<std::wstring> objects;
  std::vector<std::vector<std::wstring>> rows = {{L"CHANNEL", L"VERSION", L"TAGS", L"URL"}};
  // signed_by is the same for every release: the feed's key id as a JSON string, or JSON null when
  // the feed has no key id.
  const std::wstring signed_by = feed.signing_key_id.empty()
                                     ? std::wstring(L"null")
                                     : json_string(platform::utf8_to_wide(feed.signing_key_id));
  for (const NamedChannel& channel : channels_of(feed)) {
    if (only && *only != channel.name) {
      continue;
    }
    for (const ReleaseInfo& release : *channel.releases) {
      // A relative address was completed from the feed's, user name and
      // password included.
      const std::wstring url = platform::redacted_url(release.url);
      // Each release becomes one JSON object and one table row, and both use the redacted URL.
      objects.push_back(L"{\"channel\": " + json_string(channel.name) + L", \"version\": " +
                        json_string(release.version) + L", \"url\": " + json_string(url) + L", \"sha256\": " +
                        json_string(release.sha256) + L", \"recommended\": " +
                        json_bool(release.recommended) + L", \"lts\": " + json_bool(release.lts) +
                        L", \"signed_by\": " + signed_by + L"}");
      rows.push_back({channel.name, release.version, tags_of(release), url});
    }
  }
  // --json prints the array even when it is empty, while text mode prints a sentence instead of an
  // empty table.
  if (options.has(L"--json")) {
    print(json_array(objects));
    return kExitSuccess;
  }
  // The header names the origin with its URL redacted, followed by the feed's signer.
  print(L"Releases from " + platform::redacted_url(origin.api_base_url) + L" (" +
        feed_signer_text(feed.signing_key_id) + L")\n");
  if (objects.empty()) {
    print(L"No releases available in this channel.\n");
  } else {
    print(table(rows));
  }
  return kExitSuccess;
}

int install_command(HubState& state, const CommandOptions& options) {
  // With --file the archive path takes over, and its own checks are left to install_from_file.
  if (options.value(L"--file")) {
    return install_from_file(state, options);
  }
  const std::optional<std::wstring> only = options.value(L"--channel");
  // A feed install takes exactly one version word and refuses the options that belong to archive
  // installs.
  if (options.words.size() != 1 || !known_channel(only) || options.value(L"--version") ||
      options.value(L"--sha256") || options.has(L"--no-verify")) {
    return usage_error(L"install takes one VERSION (or --file ARCHIVE --version VERSION).", L"install");
  }
  const std::wstring& wanted = options.words[0];
  // What the window says before it asks for a folder; --into is the
  // command line's "install again elsewhere". Having the version is what a
  // script asked for: done, and the feed is not asked.
  if (!options.value(L"--into")) {
    // A version already in the catalogue ends the command with success in every mode, and quiet
    // mode prints nothing.
    if (const std::optional<InstalledVersion> installed = state.installed_version(wanted)) {
      const InstallOutput output = install_output(options);
      if (output == InstallOutput::json) {
        print_install_result(L"already_installed", wanted, installed->folder,
                             state.engines[installed->engine_index].editor_exe_path, false, L"");
      } else if (output == InstallOutput::text) {
        print(already_installed_text(wanted, *installed) + L" Give --into PARENT to install it again.\n");
      }
      return kExitSuccess;
    }
  }
  ReleaseChannels feed;
  int exit_code = kExitSuccess;
  // The origin comes from HubState, unlike releases, which receives its origin directly.
  if (!fetch_feed(state.feed, feed, exit_code)) {
    return exit_code;
  }
  for (const NamedChannel& channel : channels_of(feed)) {
    if (only && *only != channel.name) {
      continue;
    }
    for (const ReleaseInfo& release : *channel.releases) {
      // The version text must match exactly, and the first channel in search order that holds it
      // is installed.
      if (release.version == wanted) {
        return run_install(state, {release, std::nullopt, {}}, options.value(L"--into"),
                           install_output(options));
      }
    }
  }
  // For example, wanted 2.1 with --channel archive gives "The feed has no release 2.1 in the
  // archive channel."
  return failed(L"The feed has no release " + wanted + (only ? L" in the " + *only + L" channel." : L"."));
}

int uninstall_command(HubState& state, const CommandOptions& options) {
  if (options.words.size() != 1) {
    return usage_error(L"uninstall takes one VERSION or EXE.", L"uninstall");
  }
  const std::wstring& word = options.words[0];
  const std::vector<std::size_t> found =
      find_editors_to_uninstall(state.engines, state.install_records(), word);
  // A word that matches no registered editor fails with nothing deleted.
  if (found.empty()) {
    return failed(L"No registered editor matches " + word);
  }
  // When several editors match, for example two copies of one version, they are listed and the
  // user must name an executable; nothing is deleted.
  if (found.size() > 1) {
    std::wstring text =
        L"More than one registered editor matches " + word + L"; name its executable instead:";
    for (const std::size_t i : found) {
      text += L"\n  " + state.engines[i].engine_version.text + L"  " + state.engines[i].editor_exe_path;
    }
    print_error(text + L"\n");
    return kExitUsage;
  }
  // The plan is made before asking, so the question can name the folder, and a problem in the plan
  // stops the command with nothing deleted.
  const UninstallPlan plan = state.plan_uninstall(found.front(), true);
  if (!plan.problem.empty()) {
    return failed(plan.problem);
  }
  // Without confirmation the command fails rather than quietly succeeding, so a script that omits
  // --yes sees a non-zero exit code.
  if (!confirmed(uninstall_question(plan, state.engines), options.has(L"--yes"))) {
    return failed(L"Nothing was deleted. Uninstalling deletes " + plan.folder +
                  L"; confirm at a terminal or give --yes.");
  }
  std::wstring error;
  // found.front() is the single match that remains after the checks above.
  if (!state.uninstall_engine(found.front(), error)) {
    return failed(error);
  }
  print(L"Uninstalled " + plan.version + L": " + plan.folder + L" deleted.\n");
  return kExitSuccess;
}

}  // namespace kst
