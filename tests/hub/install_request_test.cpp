/*
 * Checks that an archive's version text, typed digest, unverified flag and a "<archive>.sha256"
 * file beside it are turned into one install plan by plan_archive_install. Each row runs in a
 * fresh temporary directory holding a small archive file. A ready plan is then passed through
 * archive_install_request to check the install directory and release version. Any other verdict
 * must come with a problem text.
 */
#include "hub/install_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

using Verdict = ArchiveInstallPlan::Verdict;

// One row: the version as typed, an optional typed digest, whether to install unverified, the
// verdict expected and the version the plan keeps after trimming.
struct ArchiveCase {
  const char* what;
  const wchar_t* version;
  std::optional<std::wstring> typed_digest;
  bool unverified;
  const char* file_beside;  // the "<archive>.sha256" file's text; none when null
  Verdict verdict;
  const wchar_t* kept_version;
};

// The window and the command line both describe an archive through here:
// the same words give the same install.
TEST(ArchiveInstallPlanTest, TheVersionAndDigestOfAnArchiveAreDecidedOnce) {
  // Sixty-four hex characters make a digest the plan accepts; the three-character "abc" row is
  // refused as bad_digest.
  const std::wstring digest(64, L'a');
  const std::vector<ArchiveCase> cases = {
      {"blanks around the version do not count", L" \t4.2-stable ", std::nullopt, true, nullptr,
       Verdict::ready, L"4.2-stable"},
      {"a blank version is none", L" \t ", std::nullopt, true, nullptr, Verdict::no_version, L""},
      {"a typed digest", L"4.2", digest, false, nullptr, Verdict::ready, L"4.2"},
      {"a typed digest that is not one", L"4.2", L"abc", false, nullptr, Verdict::bad_digest, L"4.2"},
      {"no digest: the user is asked", L"4.2", std::nullopt, false, nullptr, Verdict::ask_user, L"4.2"},
      {"the checksum file beside", L"4.2", std::nullopt, false,
       "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb\n", Verdict::ready, L"4.2"},
      {"a checksum file beside that names none", L"4.2", std::nullopt, false, "not a digest\n",
       Verdict::bad_file_beside, L"4.2"},
  };
  for (const ArchiveCase& row : cases) {
    // A new directory per row keeps a checksum file written for one row from lying beside a later
    // row's archive.
    const testing::TempDir temp;
    const std::wstring archive = temp / L"editor.zip";
    ASSERT_TRUE(testing::write_file(archive, "PK"));
    if (row.file_beside != nullptr) {
      ASSERT_TRUE(testing::write_file(archive + L".sha256", row.file_beside));
    }
    DigestChoice choice;
    choice.typed = row.typed_digest;
    choice.install_unverified = row.unverified;
    const ArchiveInstallPlan plan = plan_archive_install(archive, row.version, choice);
    EXPECT_EQ(row.verdict, plan.verdict) << row.what;
    EXPECT_EQ(row.kept_version, plan.archive.version) << row.what;
    if (plan.verdict == Verdict::ready) {
      // A ready plan holds either a digest or the unverified flag, never both and never neither.
      EXPECT_TRUE(plan.archive.install_unverified != !plan.archive.sha256.empty()) << row.what;
      const InstallRequest request =
          archive_install_request(plan.archive, install_dir_for(temp.path(), plan.archive.version));
      // The directory is the base path joined with "kestrune-" plus the trimmed version, for
      // example "kestrune-4.2-stable".
      EXPECT_EQ(platform::join_path(temp.path(), L"kestrune-" + plan.archive.version), request.install_dir)
          << row.what;
      EXPECT_EQ(plan.archive.version, request.release.version) << row.what;
    } else {
      EXPECT_FALSE(plan.problem.empty()) << row.what;
    }
  }
}

}  // namespace
}  // namespace kst
