/*
 * Holds the whole usage text and two readers of the command line. usage_of cuts the text down to
 * one command's entries for error messages and per-command help. parse_options sorts a command's
 * arguments into words, flags and valued options, checking them against the sets each command
 * passes. parse_options only adds to the CommandOptions it is given and stops at the first
 * problem, so a caller should read the options only after it returned true.
 */
#include "cli/command_line_options.h"

namespace kst {

// The entries are laid out so that usage_of can read them: a command's first line starts with
// exactly two spaces and the command name, and its further lines start with more spaces. Keep that
// shape when adding a command, or its help will lose lines or take another command's.
const wchar_t kCommandLineUsage[] =
    L"Usage: kestrune-hub COMMAND [OPTIONS]\n"
    L"\n"
    L"Commands:\n"
    L"  projects [--json]                         List the registered projects.\n"
    L"  projects add FOLDER                       Register the project in FOLDER.\n"
    L"  projects remove FOLDER|NAME               Forget a project (its files stay).\n"
    L"  editors [--json]                          List the registered editors.\n"
    L"  editors add EXE                           Register an editor executable.\n"
    L"  editors remove EXE|NAME                   Forget an editor (its files stay).\n"
    L"  releases [--channel CHANNEL] [--json]     List the releases of the feed.\n"
    L"  install VERSION [--into PARENT] [--channel CHANNEL] [--quiet | --json]\n"
    L"                                            Download, verify, install and register a release;\n"
    L"                                            an installed one is named and left (with --into,\n"
    L"                                            installed again there).\n"
    L"  install --file ARCHIVE --version VERSION [--sha256 HEX | --no-verify] [--into PARENT]\n"
    L"          [--quiet | --json]\n"
    L"                                            Install a release archive from the disk, checked\n"
    L"                                            against HEX or ARCHIVE.sha256; --no-verify installs\n"
    L"                                            it without a digest.\n"
    L"  uninstall VERSION|EXE [--yes]             Delete an editor the Hub installed.\n"
    L"  open PROJECT [--editor VERSION|NAME] [--yes]\n"
    L"                                            Open a project (its folder or name) in an editor.\n"
    L"  new-project [--editor VERSION|NAME]       Start an editor's project manager.\n"
    L"  cache [--json]                            List the partial downloads kept for resuming.\n"
    L"  cache clean                               Remove the partial downloads no running install holds.\n"
    L"  prune [--keep N] [--dry-run] [--yes] [--json]\n"
    L"                                            Uninstall the editors the Hub installed that no\n"
    L"                                            project needs: each pinned one and the newest N\n"
    L"                                            (default 1) of each major.minor a project expects\n"
    L"                                            stay; --dry-run only lists them (exit 3 when some\n"
    L"                                            would go).\n"
    L"  feed keygen --out KEYFILE                 Make a key pair for signing a releases feed: the\n"
    L"                                            private key into KEYFILE (a new file only you may\n"
    L"                                            read), the public key and its id printed.\n"
    L"  feed sign --key KEYFILE MANIFEST          Sign a manifest's exact bytes into MANIFEST.sig.\n"
    L"  feed verify MANIFEST [--key PUBLIC]...    Check MANIFEST.sig against the public keys (several\n"
    L"                                            --key or comma-separated; by default those in\n"
    L"                                            KESTRUNE_RELEASES_KEY).\n"
    L"  feed trust PUBLIC                         Trust a public key to sign the releases feed in use.\n"
    L"  feed untrust PUBLIC|KEYID                 Stop trusting a key for the releases feed in use.\n"
    L"  associate [--remove]                      Open project files (project.godot) with Kestrune Hub,\n"
    L"                                            for the current user (Windows); --remove puts back\n"
    L"                                            what opened them before.\n"
    L"  --version [--json]                        Print the program's version (with --json, also the\n"
    L"                                            JSON schema and the features built in).\n"
    L"  --help, COMMAND --help                    Print this help, or a command's.\n"
    L"\n"
    L"CHANNEL is official, pre-release or archive. Exit codes: 0 done, 1 failed,\n"
    L"2 wrong usage, 3 work pending (--dry-run), 130 cancelled (Ctrl+C). With --json,\n"
    L"a failure is also one JSON object on standard error. The catalogue is the window's;\n"
    L"KESTRUNE_RELEASES_API, set to an http(s) address, replaces the releases API;\n"
    L"KESTRUNE_RELEASES_MIRRORS lists further addresses serving the same feed, and\n"
    L"KESTRUNE_RELEASES_KEY the public keys trusted to sign it (comma-separated).\n";

std::wstring usage_of(std::wstring_view command) {
  const std::wstring usage = kCommandLineUsage;
  std::wstring lines;
  std::size_t start = 0;
  bool in_command = false;
  while (start < usage.size()) {
    const std::size_t end = usage.find(L'\n', start);
    // Each line keeps its line end; the text ends with one, so find never returns npos here.
    const std::wstring line = usage.substr(start, end - start + 1);
    start = end + 1;
    // Only a command's first line sets in_command; continuation lines (third character a space),
    // blank lines and the header leave it as it is, so they follow the command before them.
    const bool command_line = line.starts_with(L"  ") && line.size() > 2 && line[2] != L' ';
    if (command_line) {
      // For "projects" the three lines "projects [--json]", "projects add FOLDER" and "projects
      // remove FOLDER|NAME" match. Requiring a space or line end after the name stops a name from
      // matching a longer one that starts with it.
      in_command = line.substr(2).starts_with(std::wstring(command) + L" ") ||
                   line.substr(2).starts_with(std::wstring(command) + L"\n");
    }
    if (in_command) {
      lines += line;
    }
  }
  // When no line matched (an unknown or empty command), the whole usage is returned; otherwise the
  // matched lines come under a plain "Usage:" header.
  return lines.empty() ? usage : L"Usage:\n" + lines;
}

bool parse_options(const std::vector<std::wstring>& arguments, std::size_t first,
                   const std::set<std::wstring>& flags, const std::set<std::wstring>& valued,
                   CommandOptions& options, std::wstring& problem) {
  for (std::size_t i = first; i < arguments.size(); ++i) {
    const std::wstring& argument = arguments[i];
    // Anything not starting with two dashes is a word, so "-x" is one. A bare "--" is kept as a
    // word too, and the options after it are still read as options.
    if (!argument.starts_with(L"--") || argument == L"--") {
      options.words.push_back(argument);
    } else if (flags.count(argument) != 0) {
      // A flag given twice is stored once.
      options.flags.insert(argument);
    } else if (valued.count(argument) != 0) {
      if (i + 1 >= arguments.size()) {
        problem = argument + L" needs a value.";
        return false;
      }
      // The next argument is taken as the value whatever it looks like, so "--into --json" sets
      // --into to "--json". values keeps the last one given, and every_value keeps each one in
      // order.
      options.values[argument] = arguments[++i];
      options.every_value[argument].push_back(arguments[i]);
    } else {
      // An option that belongs to another command is rejected here too; the options already read
      // stay in options.
      problem = L"unknown option " + argument + L".";
      return false;
    }
  }
  return true;
}

}  // namespace kst
