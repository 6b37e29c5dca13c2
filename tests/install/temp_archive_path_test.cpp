#include <gtest/gtest.h>

#include <filesystem>

#include "install/release_installer.h"
#include "platform/paths.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

TEST(TempArchivePath, IsAFreshKstZipNameInTheTemporaryFolder) {
  testing::TempDir temp;
  testing::ScopedTempFolder scoped(temp.path());
  std::wstring error;
  const std::wstring path = make_temp_archive_path(error);
  ASSERT_NE(L"", path) << error;
  EXPECT_EQ(L"", error);
  EXPECT_TRUE(std::filesystem::equivalent(platform::to_path(temp.path()),
                                          platform::to_path(platform::parent_path(path))));
  const std::wstring name = platform::file_name(path);
  EXPECT_EQ(0u, name.rfind(L"kst", 0)) << name;
  EXPECT_EQ(L".zip", name.substr(name.size() - 4));
  EXPECT_GT(name.size(), 7u);
  // Neither the archive nor the placeholder the name came from is left.
  EXPECT_FALSE(platform::path_exists(path));
  EXPECT_TRUE(std::filesystem::is_empty(platform::to_path(temp.path())));
}

TEST(TempArchivePath, UnusableTemporaryFolderFailsWithItsText) {
  testing::TempDir temp;
  testing::ScopedTempFolder scoped(temp / L"missing");
  std::wstring error;
  EXPECT_EQ(L"", make_temp_archive_path(error));
  EXPECT_EQ(L"Failed to allocate a temporary archive path.", error);
}

}  // namespace
}  // namespace kst
