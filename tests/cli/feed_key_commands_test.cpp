// kestrune-hub feed keygen, sign and verify, as a feed's owner runs them:
// the real program on files in a temporary folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "feed/feed_signature.h"
#include "platform/command_line.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/hub_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kst::testing {
namespace {

// Runs the real kestrune-hub feed keygen, sign and verify commands on files in a temporary folder
// of each test and checks exit codes, printed text and the files left behind. The fixture's keygen
// helper creates a key pair and parses the first printed line back as a public key;
// signed_manifest writes kManifest and signs it, which puts manifest.sig beside it. Most tests
// chain these two helpers and then damage, re-sign or verify the result. The fixture unsets
// KESTRUNE_RELEASES_KEY for each test, so verify trusts only the keys a test passes, except where
// one test sets that variable itself.
constexpr wchar_t kKeysVariable[] = L"KESTRUNE_RELEASES_KEY";

std::string utf8(std::wstring_view text) { return platform::wide_to_utf8(text); }

// Compares in UTF-8 because the program's output is captured as bytes while the expected parts are
// wide strings.
bool contains(const std::string& text, std::wstring_view part) {
  return text.find(utf8(part)) != std::string::npos;
}

// Verify is expected to echo this sequence and expiry back; the one-byte damage case below turns
// the first "41" into "51".
const std::string kManifest =
    "{\"sequence\": 41, \"expires\": \"2027-03-01T00:00:00Z\",\n"
    "\"releases\": [{\"version\": \"4.3\", \"url\": \"https://example.test/4.3.zip\"}],\n"
    "\"pre_releases\": [], \"archive\": []}\n";

// What keygen hands back: the private key file's path, the public key text exactly as printed, and
// the id parsed from that text.
struct NewKey {
  std::wstring file;
  std::wstring public_text;
  std::string id;
};

class FeedKeyCommandsTest : public ::testing::Test {
 protected:
  // A key pair made by the program; its public key as it printed it.
  NewKey keygen(const std::wstring& name) {
    NewKey key{temp_ / name, {}, {}};
    const ProgramRun run = run_program({L"feed", L"keygen", L"--out", key.file});
    EXPECT_EQ(0, run.exit_code) << run.output;
    // The public key is taken to be the whole first output line; with no newline, find returns
    // npos and substr keeps the whole output.
    const std::string first_line = run.output.substr(0, run.output.find('\n'));
    key.public_text = platform::utf8_to_wide(first_line);
    FeedPublicKey read;
    std::wstring reason;
    EXPECT_TRUE(read_feed_public_key(first_line, read, reason)) << run.output;
    key.id = read.id;
    // The id printed on its own Key id: line must equal the id parsed from the public key.
    EXPECT_TRUE(contains(run.output, L"Key id: " + platform::utf8_to_wide(read.id) + L"\n")) << run.output;
    return key;
  }

  // A manifest of these bytes, signed with the key.
  std::wstring signed_manifest(const std::wstring& name, const NewKey& key) {
    std::wstring manifest = temp_ / name;
    EXPECT_TRUE(write_file(manifest, kManifest));
    // sign writes manifest + ".sig", and its output must name the signing key's id.
    const ProgramRun run = run_program({L"feed", L"sign", L"--key", key.file, manifest});
    EXPECT_EQ(0, run.exit_code) << run.output;
    EXPECT_TRUE(contains(run.output, platform::utf8_to_wide(key.id))) << run.output;
    return manifest;
  }

  TempDir temp_;
  // Unsets the trusted-keys variable for the fixture's lifetime, so a value in the developer's own
  // environment cannot decide a verify.
  ScopedEnvironmentVariable no_keys_{kKeysVariable, std::nullopt};
};

TEST_F(FeedKeyCommandsTest, KeygenSignVerifyRoundTrip) {
  const NewKey key = keygen(L"owner.key");
  const NewKey other = keygen(L"other.key");
  // The key file holds the very key that was printed.
  FeedPrivateKey stored;
  std::wstring reason;
  // Parsing the private key file must give the same public key id as the one printed.
  ASSERT_TRUE(read_feed_private_key_file(read_file(key.file), stored, reason)) << utf8(reason);
  EXPECT_EQ(key.id, stored.public_key.id);

  const std::wstring manifest = signed_manifest(L"releases", key);
  FeedSignatureFile signature;
  ASSERT_TRUE(read_feed_signature_file(read_file(manifest + L".sig"), signature, reason)) << utf8(reason);
  EXPECT_EQ(key.id, signature.key_id);

  const std::wstring said = L"Signed by key " + platform::utf8_to_wide(key.id) +
                            L".\nSequence: 41\nExpires: 2027-03-01T00:00:00Z\n";
  // A successful verify prints exactly these lines and nothing more, with sequence and expiry
  // taken from the manifest.
  ProgramRun run = run_program({L"feed", L"verify", manifest, L"--key", key.public_text});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_EQ(utf8(said), run.output);
  // Any of several keys, given one by one or as a list.
  for (const std::vector<std::wstring>& keys :
       {std::vector<std::wstring>{L"--key", key.public_text, L"--key", other.public_text},
        std::vector<std::wstring>{L"--key", other.public_text + L"," + key.public_text}}) {
    std::vector<std::wstring> arguments = {L"feed", L"verify", manifest};
    arguments.insert(arguments.end(), keys.begin(), keys.end());
    run = run_program(arguments);
    EXPECT_EQ(0, run.exit_code) << run.output;
    EXPECT_EQ(utf8(said), run.output);
  }
  {
    // With no --key given, the variable supplies the same kind of list, here with a space after
    // the comma.
    const ScopedEnvironmentVariable keys(kKeysVariable, other.public_text + L", " + key.public_text);
    run = run_program({L"feed", L"verify", manifest});
    EXPECT_EQ(0, run.exit_code) << run.output;
    EXPECT_EQ(utf8(said), run.output);
  }
  // The owner changes the manifest and signs again: the new signature
  // replaces the old one.
  ASSERT_TRUE(write_file(manifest, "{\"sequence\": 42, \"releases\": []}"));
  // Re-signing overwrites the existing .sig; verify then prints only Sequence: 42 because the new
  // manifest has no expires field.
  run = run_program({L"feed", L"sign", L"--key", key.file, manifest});
  ASSERT_EQ(0, run.exit_code) << run.output;
  run = run_program({L"feed", L"verify", manifest, L"--key", key.public_text});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_EQ("Signed by key " + key.id + ".\nSequence: 42\n", run.output);
}

TEST_F(FeedKeyCommandsTest, VerifyFailsWithTheReason) {
  const NewKey key = keygen(L"owner.key");
  const NewKey other = keygen(L"other.key");
  struct Case {
    const wchar_t* name;
    std::function<void(const std::wstring& manifest)> damage;
    const NewKey* checked_with;
    std::wstring said;
  };
  // Each case signs a fresh manifest named after the case, damages one piece, then verifies with
  // the key in checked_with.
  const std::vector<Case> cases = {
      {L"one-byte",
       [](const std::wstring& manifest) {
         std::string bytes = read_file(manifest);
         // The first "41" in the text is the sequence value; it becomes "51", a one-byte change
         // the signature must catch.
         bytes[bytes.find("41")] = '5';
         ASSERT_TRUE(write_file(manifest, bytes));
       },
       &key, L"does not match the manifest"},
      {L"other-key", [](const std::wstring&) {}, &other,
       L"signed by key " + platform::utf8_to_wide(key.id) + L", which is not trusted"},
      // Cut inside the signature: 63 of its 64 bytes are left.
      {L"truncated",
       [](const std::wstring& manifest) {
         const std::string bytes = read_file(manifest + L".sig");
         ASSERT_TRUE(write_file(manifest + L".sig", bytes.substr(0, bytes.size() - 5)));
       },
       &key, L"63 bytes, not 64"},
      {L"empty", [](const std::wstring& manifest) { ASSERT_TRUE(write_file(manifest + L".sig", "")); }, &key,
       L"signature file is empty"},
      {L"missing",
       [](const std::wstring& manifest) {
         ASSERT_TRUE(std::filesystem::remove(platform::to_path(manifest + L".sig")));
       },
       &key, L"there is no signature file"},
  };
  // Failure must exit with 1, start its message with Not verified:, carry the case's reason, and
  // never print the success text.
  for (const Case& c : cases) {
    const std::wstring manifest = signed_manifest(c.name, key);
    c.damage(manifest);
    const ProgramRun run = run_program({L"feed", L"verify", manifest, L"--key", c.checked_with->public_text});
    EXPECT_EQ(1, run.exit_code) << utf8(c.name) << "\n" << run.output;
    EXPECT_TRUE(contains(run.output, L"Not verified: ")) << utf8(c.name) << "\n" << run.output;
    EXPECT_TRUE(contains(run.output, c.said)) << utf8(c.name) << "\n" << run.output;
    EXPECT_FALSE(contains(run.output, L"Signed by")) << utf8(c.name) << "\n" << run.output;
  }
}

TEST_F(FeedKeyCommandsTest, KeygenWritesAFileOnlyTheOwnerMayReadAndNeverWritesOver) {
#ifndef _WIN32
  // The umask the owner happens to have must not open the key file.
  const mode_t umask_before = umask(0);
  const NewKey key = keygen(L"owner.key");
  umask(umask_before);
  struct stat status {};
  ASSERT_EQ(0, lstat(platform::to_path(key.file).c_str(), &status));
  // Masking with 07777 keeps the permission, setuid, setgid and sticky bits and drops the
  // file-type bits; 0600 is owner read and write only.
  EXPECT_EQ(0600U, status.st_mode & 07777U);
#else
  const NewKey key = keygen(L"owner.key");
#endif
  const std::string before = read_file(key.file);
  // A second keygen to the same path must fail with 1, print no new public key, and leave the
  // file's bytes as they were.
  const ProgramRun run = run_program({L"feed", L"keygen", L"--out", key.file});
  EXPECT_EQ(1, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"already exists")) << run.output;
  EXPECT_FALSE(contains(run.output, L"kestrune-ecdsa-p256:")) << run.output;
  EXPECT_EQ(before, read_file(key.file));
#ifndef _WIN32
  // Nor through a link planted where the key file goes.
  const std::wstring planted = temp_ / L"planted.key";
  const std::wstring target = temp_ / L"elsewhere.key";
  // The link points at a file that does not exist; keygen must fail rather than follow the link
  // and create the target.
  std::filesystem::create_symlink(platform::to_path(target), platform::to_path(planted));
  EXPECT_EQ(1, run_program({L"feed", L"keygen", L"--out", planted}).exit_code);
  EXPECT_FALSE(platform::path_exists(target));
#endif
}

TEST_F(FeedKeyCommandsTest, SignRefusesAKeyFileItCannotTrustAndAMissingManifest) {
  const NewKey key = keygen(L"owner.key");
  const NewKey other = keygen(L"other.key");
  const std::string key_text = read_file(key.file);
  const std::string other_text = read_file(other.file);
  // The owner's scalar beside the other key's point.
  const std::string mismatched =
      key_text.substr(0, key_text.find("public ")) + other_text.substr(other_text.find("public "));
  // Cut just before the public line, so the file lacks the third line the expected reason names.
  const std::string damaged = key_text.substr(0, key_text.find("public "));
  ASSERT_TRUE(write_file(temp_ / L"mismatched.key", mismatched));
  ASSERT_TRUE(write_file(temp_ / L"damaged.key", damaged));
  ASSERT_TRUE(write_file(temp_ / L"releases", kManifest));
  struct Case {
    std::wstring key_file;
    std::wstring manifest;
    std::wstring said;
  };
  // Every case must fail with 1 before anything is written: no .sig may appear beside the
  // manifest.
  const Case cases[] = {
      {temp_ / L"mismatched.key", temp_ / L"releases", L"does not belong to the public key"},
      {temp_ / L"damaged.key", temp_ / L"releases", L"is not a feed private key file: The third line"},
      {temp_ / L"missing.key", temp_ / L"releases", L"Cannot read the key file"},
      {key.file, temp_ / L"missing", L"Cannot read the manifest"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_program({L"feed", L"sign", L"--key", c.key_file, c.manifest});
    const std::string line = utf8(c.key_file + L" " + c.manifest);
    EXPECT_EQ(1, run.exit_code) << line << "\n" << run.output;
    EXPECT_TRUE(contains(run.output, c.said)) << line << "\n" << run.output;
    EXPECT_FALSE(platform::path_exists(c.manifest + L".sig")) << line;
  }
}

TEST_F(FeedKeyCommandsTest, WrongUsageSaysHowAndExitsWithTwo) {
  struct Case {
    std::vector<std::wstring> arguments;
    int exit_code;
    const wchar_t* said;
  };
  // Usage errors exit with 2; a well-formed command with a key that does not parse exits with 1;
  // any --help exits with 0 and prints the relevant usage.
  const std::vector<Case> cases = {
      {{L"feed"}, 2, L"kestrune-hub: feed needs one of keygen, sign, verify, trust, untrust."},
      {{L"feed", L"bogus"}, 2, L"kestrune-hub: unknown feed subcommand bogus"},
      {{L"feed", L"keygen"}, 2, L"feed keygen takes --out KEYFILE"},
      {{L"feed", L"keygen", L"--out"}, 2, L"--out needs a value."},
      {{L"feed", L"keygen", L"--key", L"k"}, 2, L"unknown option --key."},
      {{L"feed", L"sign", L"--key", L"k"}, 2, L"feed sign takes --key KEYFILE and one MANIFEST."},
      {{L"feed", L"sign", L"m"}, 2, L"feed sign takes --key KEYFILE and one MANIFEST."},
      {{L"feed", L"verify"}, 2, L"feed verify takes one MANIFEST."},
      {{L"feed", L"verify", L"m"}, 2, L"feed verify needs a public key: give --key PUBLIC or set"},
      {{L"feed", L"verify", L"m", L"--key", L"ssh-ed25519 AAAA"}, 1, L"Not a public key (from --key)"},
      {{L"feed", L"--help"}, 0, L"feed verify MANIFEST [--key PUBLIC]..."},
      {{L"feed", L"sign", L"--help"}, 0, L"Usage:\n  feed sign --key KEYFILE MANIFEST"},
      {{L"--help"}, 0, L"feed keygen --out KEYFILE"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = run_program(c.arguments);
    // The joined command line labels a failing case in the test output.
    const std::string line = utf8(platform::join_command_line(c.arguments));
    EXPECT_EQ(c.exit_code, run.exit_code) << line;
    EXPECT_TRUE(contains(run.output, c.said)) << line << "\n" << run.output;
  }
}

}  // namespace
}  // namespace kst::testing
