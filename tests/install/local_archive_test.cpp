#include "install/local_archive.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <tuple>

#include "platform/text.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

const std::wstring kDigest = L"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

TEST(LocalArchiveNames, TheVersionIsProposedFromTheFileName) {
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
  const std::vector<std::tuple<std::wstring, bool, std::wstring>> cases = {
      {L"", true, L""},
      {L"  \t", true, L""},
      {kDigest, true, kDigest},
      {L" " + upper + L"\r\n", true, kDigest},
      {kDigest.substr(1), false, L""},
      {kDigest + L"0", false, L""},
      {kDigest.substr(1) + L"g", false, L""},
      {kDigest.substr(0, 32) + L" " + kDigest.substr(33), false, L""},
  };
  for (const auto& [typed, accepted, digest] : cases) {
    std::wstring result = L"unchanged";
    EXPECT_EQ(accepted, normalize_sha256_text(typed, result)) << platform::wide_to_utf8(typed);
    if (accepted) {
      EXPECT_EQ(digest, result);
    }
  }
}

TEST(LocalArchiveNames, AChecksumFileBesideTheArchiveIsRead) {
  testing::TempDir temp;
  const std::wstring archive = temp / L"kestrune-4.2.zip";
  const std::vector<std::pair<std::string, std::wstring>> cases = {
      {platform::wide_to_utf8(kDigest) + "  kestrune-4.2.zip\n", kDigest},
      {platform::wide_to_utf8(kDigest) + " *kestrune-4.2.zip\r\n", kDigest},
      {std::string(1, '\n').append(platform::wide_to_utf8(kDigest)), kDigest},
      {"not a digest  kestrune-4.2.zip\n", L""},
      {platform::wide_to_utf8(kDigest) + "00  kestrune-4.2.zip\n", L""},
      {std::string(5000, 'a'), L""},
  };
  EXPECT_EQ(L"", read_sha256_beside(archive));  // no file
  for (const auto& [bytes, digest] : cases) {
    ASSERT_TRUE(testing::write_file(archive + L".sha256", bytes));
    EXPECT_EQ(digest, read_sha256_beside(archive)) << bytes.substr(0, 80);
  }
}

}  // namespace
}  // namespace kst
