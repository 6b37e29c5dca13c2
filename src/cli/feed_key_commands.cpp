/*
 * Implements the feed subcommands: keygen makes an ECDSA P-256 key pair and writes a private key
 * file, sign writes MANIFEST.sig beside a manifest, and verify checks that signature against
 * public keys. trust and untrust hand off to feed_trust_commands and run on the feed origin in
 * use. feed_command looks up the subcommand in a static table, answers help, and parses the
 * remaining arguments with that row's flags and valued options. It then calls the row's run
 * function. Only trust and untrust build a FeedOrigin; keygen and sign touch nothing but their own
 * files.
 */
#include "cli/feed_key_commands.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "cli/command_line_options.h"
#include "cli/command_outcome.h"
#include "cli/console_output.h"
#include "cli/feed_trust_commands.h"
#include "feed/feed_signature.h"
#include "feed/feed_trust.h"
#include "hub/feed_origin.h"
#include "platform/environment.h"
#include "platform/file_replace.h"
#include "platform/files.h"
#include "platform/json_document.h"
#include "platform/paths.h"
#include "platform/private_file.h"
#include "platform/signature.h"
#include "platform/text.h"

namespace kst {

namespace {

// Appended to the manifest path so that sign and verify agree on where the signature lives;
// manifest.json gives manifest.json.sig.
constexpr wchar_t kSignatureSuffix[] = L".sig";

// Copies each byte into one wide character, which reads correctly only for ASCII text such as key
// ids and key texts.
std::wstring widen_ascii(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// keygen needs --out and takes no positional words.
int keygen_command(const CommandOptions& options) {
  const std::optional<std::wstring> out = options.value(L"--out");
  if (!out || !options.words.empty()) {
    return usage_error(L"feed keygen takes --out KEYFILE and nothing else.", L"feed keygen");
  }
  platform::EcdsaP256KeyPair pair;
  std::wstring error;
  if (!platform::generate_ecdsa_p256_key_pair(pair, error)) {
    return failed(L"Cannot make a key pair: " + error);
  }
  const std::string id = feed_key_id(pair.public_key);
  // The id is checked before writing, so a failure here leaves no key file behind.
  if (id.empty()) {
    return failed(L"Cannot compute the new key's id.");
  }
  // An existing file is refused rather than overwritten, and on any failure nothing else is
  // printed.
  switch (
      platform::write_private_file(*out, write_feed_private_key_file(pair.private_key, pair.public_key))) {
    case platform::PrivateFileResult::written:
      break;
    case platform::PrivateFileResult::already_exists:
      return failed(*out + L" already exists: a key file is never written over. Nothing was written.");
    case platform::PrivateFileResult::failed:
      return failed(L"Cannot write the key file " + *out + L". Nothing was written.");
  }
  // The public key first and alone on its line, for scripts that take it.
  print(widen_ascii(write_feed_public_key(pair.public_key)) + L"\n");
  print(L"Key id: " + widen_ascii(id) + L"\n");
  print(L"The private key is in " + *out +
        L", which only you may read. Keep it offline; hand out the"
        L" public key above.\n");
  return kExitSuccess;
}

int sign_command(const CommandOptions& options) {
  const std::optional<std::wstring> key_path = options.value(L"--key");
  // sign needs --key and exactly one manifest path.
  if (!key_path || options.words.size() != 1) {
    return usage_error(L"feed sign takes --key KEYFILE and one MANIFEST.", L"feed sign");
  }
  const std::wstring& manifest_path = options.words[0];
  std::string key_bytes;
  if (!platform::read_file_bytes(*key_path, key_bytes)) {
    return failed(L"Cannot read the key file " + *key_path + L".");
  }
  FeedPrivateKey key;
  std::wstring reason;
  if (!read_feed_private_key_file(key_bytes, key, reason)) {
    return failed(*key_path + L" is not a feed private key file: " + reason);
  }
  std::string manifest;
  if (!platform::read_file_bytes(manifest_path, manifest)) {
    return failed(L"Cannot read the manifest " + manifest_path + L".");
  }
  FeedSignatureFile signature;
  // The signature file records the public key's id next to the signature.
  signature.key_id = key.public_key.id;
  std::wstring error;
  // Signs the manifest's bytes exactly as they were read from disk.
  if (!platform::sign_ecdsa_p256_sha256({key.scalar, key.public_key.point}, manifest, signature.signature,
                                        error)) {
    return failed(L"Cannot sign with " + *key_path + L": " + error);
  }
  const std::wstring signature_path = manifest_path + kSignatureSuffix;
  // Unlike keygen, sign replaces whatever is already at the signature path.
  if (!platform::replace_file_atomically(signature_path, write_feed_signature_file(signature))) {
    return failed(L"Cannot write " + signature_path + L".");
  }
  print(L"Signed with key " + widen_ascii(key.public_key.id) + L": " + signature_path + L"\n");
  return kExitSuccess;
}

// The keys of --key, or else of the environment, read as the Hub reads
// its list; false with the exit code.
bool keys_to_check(const CommandOptions& options, std::vector<FeedPublicKey>& keys, int& exit_code) {
  // Each --key value is read as its own list. Only when none is given does the environment
  // variable supply one list, and an unset variable reads as an empty one.
  std::vector<std::wstring> lists = options.values_of(L"--key");
  std::wstring source = L"--key";
  if (lists.empty()) {
    lists.push_back(platform::read_environment_variable(kReleasesKeyVariable).value_or(L""));
    source = kReleasesKeyVariable;
  }
  // Collects the entries from every list that did not read as keys.
  std::vector<std::string> rejected;
  for (const std::wstring& list : lists) {
    const std::vector<FeedPublicKey> read = read_key_list(platform::wide_to_utf8(list), &rejected);
    keys.insert(keys.end(), read.begin(), read.end());
  }
  // One bad entry fails the whole check even when other keys were read; only the first rejected
  // entry is shown, followed by the parser's reason.
  if (!rejected.empty()) {
    std::wstring message = L"Not a public key (from " + source + L"): ";
    message += terminal_text(platform::decode_external_text(rejected.front()));
    FeedPublicKey ignored;
    std::wstring reason;
    // The rejected text is read again only to obtain the parser's reason for the message.
    if (!read_feed_public_key(rejected.front(), ignored, reason)) {
      message += L"\n" + reason;
    }
    exit_code = failed(message);
    return false;
  }
  // No key at all is a usage error rather than a failed verification, since nothing could be
  // checked.
  if (keys.empty()) {
    exit_code = usage_error(L"feed verify needs a public key: give --key PUBLIC or set " +
                                std::wstring(kReleasesKeyVariable) + L".",
                            L"feed verify");
    return false;
  }
  return true;
}

// A field of the manifest as written: a string's text, else its JSON.
std::wstring field_text(const platform::JsonValue& value) {
  // Strings and numbers show their text as written; anything else, such as an object or true, is
  // shown as its JSON.
  const std::string text = value.is_string() || value.kind == platform::JsonValue::Kind::number
                               ? value.text
                               : platform::write_json(value);
  // The text passes through terminal_text because the manifest's bytes come from outside.
  return terminal_text(platform::decode_external_text(text));
}

// What the manifest says of its freshness, shown and not judged: the
// Hub's trust policy decides what these mean.
void print_freshness_fields(std::string_view manifest) {
  // A manifest that is not a JSON object prints no fields; its signature was already checked on
  // the raw bytes.
  const std::optional<platform::JsonValue> document = platform::parse_json(manifest);
  if (!document || !document->is_object()) {
    return;
  }
  const std::pair<std::string_view, const wchar_t*> fields[] = {{"sequence", L"Sequence: "},
                                                                {"expires", L"Expires: "}};
  // Only the fields present are printed, sequence before expires.
  for (const auto& [name, label] : fields) {
    if (const platform::JsonValue* value = document->find(name)) {
      print(label + field_text(*value) + L"\n");
    }
  }
}

int verify_command(const CommandOptions& options) {
  if (options.words.size() != 1) {
    return usage_error(L"feed verify takes one MANIFEST.", L"feed verify");
  }
  std::vector<FeedPublicKey> keys;
  int exit_code = kExitSuccess;
  // Keys are gathered before any file is read, so a missing key is reported even when the manifest
  // is missing too.
  if (!keys_to_check(options, keys, exit_code)) {
    return exit_code;
  }
  const std::wstring& manifest_path = options.words[0];
  const std::wstring signature_path = manifest_path + kSignatureSuffix;
  std::string manifest;
  if (!platform::read_file_bytes(manifest_path, manifest)) {
    return failed(L"Cannot read the manifest " + manifest_path + L".");
  }
  std::string signature;
  // A missing signature file gets its own message, apart from a signature file that cannot be
  // read.
  if (!platform::path_exists(signature_path)) {
    return failed(L"Not verified: there is no signature file " + signature_path + L".");
  }
  if (!platform::read_file_bytes(signature_path, signature)) {
    return failed(L"Cannot read the signature file " + signature_path + L".");
  }
  const ManifestSignatureCheck check = verify_manifest_signature(manifest, signature, keys);
  if (!check.ok) {
    return failed(L"Not verified: " + check.reason);
  }
  // On success the matching key's id is printed, then the manifest's freshness fields.
  print(L"Signed by key " + widen_ascii(check.key_id) + L".\n");
  print_freshness_fields(manifest);
  return kExitSuccess;
}

// A subcommand of feed and its options. Rows for more subcommands go here.
struct FeedSubcommand {
  // The word after feed that selects this row.
  const wchar_t* name;
  // Options that take no value.
  std::set<std::wstring> flags;
  // Options that take a value, such as --key.
  std::set<std::wstring> valued;
  // Receives the parsed options; the trust and untrust rows wrap functions that take only the
  // words.
  std::function<int(const CommandOptions&)> run;
};

// A subcommand on the feed origin in use (the environment's, else the
// built-in one).
int on_origin(const CommandOptions& options,
              int (*run)(const FeedOrigin& origin, const std::vector<std::wstring>& words)) {
  // The origin is read on every call, and a problem with it stops the subcommand before run.
  const FeedOrigin origin = FeedOrigin::from_environment();
  if (!origin.problem.empty()) {
    return failed(origin.problem);
  }
  // Only the positional words are passed on, so trust and untrust never see options.
  return run(origin, options.words);
}

const std::vector<FeedSubcommand>& feed_subcommands() {
  // Built once on first use; its order is the order in which subcommand_names lists them.
  static const std::vector<FeedSubcommand> table = {
      {L"keygen", {}, {L"--out"}, keygen_command},
      {L"sign", {}, {L"--key"}, sign_command},
      {L"verify", {}, {L"--key"}, verify_command},
      {L"trust",
       {},
       {},
       [](const CommandOptions& options) { return on_origin(options, feed_trust_command); }},
      {L"untrust",
       {},
       {},
       [](const CommandOptions& options) { return on_origin(options, feed_untrust_command); }},
  };
  return table;
}

// For the table as it stands this gives "keygen, sign, verify, trust, untrust".
std::wstring subcommand_names() {
  std::wstring names;
  for (const FeedSubcommand& subcommand : feed_subcommands()) {
    names += (names.empty() ? L"" : L", ") + std::wstring(subcommand.name);
  }
  return names;
}

}  // namespace

int feed_command(const std::vector<std::wstring>& arguments) {
  if (arguments.empty()) {
    return usage_error(L"feed needs one of " + subcommand_names() + L".", L"feed");
  }
  const std::wstring& name = arguments[0];
  // Help on the subcommand position prints the usage of feed as a whole.
  if (name == L"--help" || name == L"-h" || name == L"help") {
    print(usage_of(L"feed"));
    return kExitSuccess;
  }
  const auto& table = feed_subcommands();
  const auto found = std::find_if(table.begin(), table.end(), [&name](const FeedSubcommand& subcommand) {
    return name == subcommand.name;
  });
  if (found == table.end()) {
    return usage_error(L"unknown feed subcommand " + name + L" (there are " + subcommand_names() + L").",
                       L"feed");
  }
  const std::wstring command = L"feed " + name;
  // --help anywhere after the name wins before parsing, so it works even beside options the
  // subcommand does not take.
  if (std::find(arguments.begin() + 1, arguments.end(), L"--help") != arguments.end()) {
    print(usage_of(command));
    return kExitSuccess;
  }
  CommandOptions options;
  std::wstring problem;
  // Parsing starts at index 1 to skip the subcommand name.
  if (!parse_options(arguments, 1, found->flags, found->valued, options, problem)) {
    return usage_error(problem, command);
  }
  return found->run(options);
}

}  // namespace kst
