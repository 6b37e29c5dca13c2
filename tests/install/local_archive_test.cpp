/*
 * Tests how a local archive picked by the user is prepared for install. A version is proposed from
 * the file name, a typed SHA-256 digest is normalized or refused, and a digest is read from a
 * checksum file. decide_local_archive_check then weighs the file beside the archive against the
 * typed digest and the user's choices. Each test is a table of inputs and expected results checked
 * in a loop.
 */
#include "install/local_archive.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cwctype>
#include <filesystem>
#include <optional>
#include <tuple>

#include "platform/paths.h"
#include "platform/text.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

// A well-formed 64-digit lowercase hexadecimal digest, used as the valid reference throughout.
const std::wstring kDigest = L"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST(LocalArchiveNames, TheVersionIsProposedFromTheFileName) {
  // The expected results show a leading name, separator and v being dropped, and .zip being
  // stripped in any letter case but .tar being kept. A name that is only .zip stays whole.
  const std::vector<std::pair<const wchar_t*, const wchar_t*>> cases = {
      {L"kestrune-4.2-stable.zip", L"4.2-stable"},
      {L"Kestrune_v4.3.1-rc1.ZIP", L"4.3.1-rc1"},
      {L"4.1.zip", L"4.1"},
      {L"editor.zip", L"editor"},
      {L"kestrune-4.2.tar", L"4.2.tar"},
      {L".zip", L".zip"},
  };
  testing::TempDir temp;
  for (const auto& [name, version] : cases) {
    EXPECT_EQ(version, version_from_archive_name(temp / name)) << platform::wide_to_utf8(name);
  }
}

TEST(LocalArchiveNames, TypedDigestsAreTrimmedAndLowerCasedOrRefused) {
  std::wstring upper = kDigest;
  for (wchar_t& c : upper) {
    c = static_cast<wchar_t>(std::towupper(c));
  }
  // After outer blanks are trimmed, exactly 64 hex digits are required. One too few, one too many,
  // a g, or a blank inside are each refused.
  const std::vector<std::tuple<std::wstring, bool, std::wstring>> cases = {
      {L"", false, L""},
      {L"  \t", false, L""},
      {kDigest, true, kDigest},
      {L" " + upper + L"\r\n", true, kDigest},
      {kDigest.substr(1), false, L""},
      {kDigest + L"0", false, L""},
      {kDigest.substr(1) + L"g", false, L""},
      {kDigest.substr(0, 32) + L" " + kDigest.substr(33), false, L""},
  };
  for (const auto& [typed, accepted, digest] : cases) {
    // result is compared only when the digest is accepted, so a refusal may leave it as it is.
    std::wstring result = L"unchanged";
    EXPECT_EQ(accepted, normalize_sha256_text(typed, result)) << platform::wide_to_utf8(typed);
    if (accepted) {
      EXPECT_EQ(digest, result);
    }
  }
}

TEST(LocalArchiveNames, AChecksumFileHoldsExactlyOneDigestInALayoutToolsWrite) {
  const std::string hex = platform::wide_to_utf8(kDigest);
  std::string upper = hex;
  for (char& c : upper) {
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // Accepted layouts include the digest followed by a name after two spaces or a space and star, a
  // bare digest, and the "SHA256 (name) = digest" form, even when the name has spaces and
  // parentheses. One byte-order mark is skipped but two are refused, as are two digest lines and a
  // "sha256:" prefix.
  const std::vector<std::pair<std::string, bool>> cases = {
      {hex + "  kestrune-4.2.zip\n", true},
      {upper + " *kestrune-4.2.zip\r\n", true},
      {"\n" + hex, true},
      {"\xEF\xBB\xBF" + hex + "\r\n\r\n", true},
      {"SHA256 (kestrune-4.2.zip) = " + hex + "\n", true},
      {"sha256 (kestrune 4.2 (final).zip) = " + upper, true},
      {"", false},
      {"\r\n  \n", false},
      {hex.substr(1) + "  kestrune-4.2.zip\n", false},
      {hex + "00  kestrune-4.2.zip\n", false},
      {"not a digest  kestrune-4.2.zip\n", false},
      {"sha256:" + hex, false},
      {"SHA256 (kestrune-4.2.zip) = " + hex.substr(2), false},
      {hex + "  a.zip\n" + hex + "  b.zip\n", false},
      {hex + "  \n", true},  // blanks after the digest are not a name
      {"\xEF\xBB\xBF\xEF\xBB\xBF" + hex, false},
  };
  for (const auto& [bytes, accepted] : cases) {
    // An accepted file must give the lowercase kDigest even when written in upper case; a refused
    // one gives an empty string.
    EXPECT_EQ(accepted ? kDigest : L"", sha256_file_digest(bytes)) << bytes;
  }
}

TEST(LocalArchiveNames, TheFileBesideTheArchiveAndTheUsersWordDecideTheCheck) {
  testing::TempDir temp;
  const std::wstring archive = temp / L"kestrune-4.2.zip";
  using Verdict = LocalArchiveCheck::Verdict;
  // A case's file beside the archive, when has_beside; what was typed, when
  // has_typed.
  struct Case {
    const char* name;
    bool has_beside;
    std::string beside;
    bool has_typed;
    std::wstring typed;
    bool read_file_beside;
    bool install_unverified;
    Verdict verdict;
    std::wstring digest;
  };
  const std::string good = platform::wide_to_utf8(kDigest) + "  kestrune-4.2.zip\n";
  const std::string bad = "sha256:" + platform::wide_to_utf8(kDigest);
  // A typed digest, when present, decides alone: valid gives verify, anything else gives
  // bad_digest, even with a good file beside. Without one, a good file gives verify and a bad or
  // oversized one gives bad_file_beside. If unverified install is allowed, a bad file or no file
  // gives unverified. If there is no usable file and unverified install is not allowed, or if the
  // file is not to be read, the user is asked.
  const std::vector<Case> cases = {
      {"file beside", true, good, false, L"", true, false, Verdict::verify, kDigest},
      {"malformed file beside", true, bad, false, L"", true, false, Verdict::bad_file_beside, L""},
      {"too large a file beside", true, std::string(5000, 'a'), false, L"", true, false,
       Verdict::bad_file_beside, L""},
      {"nothing at all", false, "", false, L"", true, false, Verdict::ask_user, L""},
      {"nothing, unverified allowed", false, "", false, L"", true, true, Verdict::unverified, L""},
      {"malformed file, unverified allowed", true, bad, false, L"", true, true, Verdict::unverified, L""},
      {"typed wins over the file", true, bad, true, L" " + kDigest + L" ", true, false, Verdict::verify,
       kDigest},
      {"typed empty", true, good, true, L"", true, false, Verdict::bad_digest, L""},
      {"typed short", false, "", true, kDigest.substr(1), true, false, Verdict::bad_digest, L""},
      {"file not consulted", true, good, false, L"", false, false, Verdict::ask_user, L""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes the previous case's .sha256 file, so a case without has_beside really has none.
    std::filesystem::remove(platform::to_path(archive + L".sha256"));
    if (c.has_beside) {
      ASSERT_TRUE(testing::write_file(archive + L".sha256", c.beside));
    }
    DigestChoice choice;
    if (c.has_typed) {
      choice.typed = c.typed;
    }
    choice.read_file_beside = c.read_file_beside;
    choice.install_unverified = c.install_unverified;
    const LocalArchiveCheck check = decide_local_archive_check(archive, choice);
    EXPECT_EQ(c.verdict, check.verdict);
    EXPECT_EQ(c.digest, check.digest);
    if (c.verdict == Verdict::bad_file_beside) {
      EXPECT_EQ(L"The checksum file " + archive +
                    L".sha256 does not hold one SHA-256 digest (64 hexadecimal digits).",
                check.problem);
    }
  }
  std::filesystem::remove(platform::to_path(archive + L".sha256"));
  // With no file beside the archive, reading it reports the state none.
  EXPECT_EQ(Sha256Beside::State::none, read_sha256_beside(archive).state);
}

}  // namespace
}  // namespace kst
