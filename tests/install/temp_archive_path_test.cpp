#include <gtest/gtest.h>

#include <filesystem>

#include "install/release_installer.h"
#include "platform/paths.h"
#include "support/scoped_temp_folder.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

TEST(TempArchivePath, IsAKstZipNameOfTheUrlInThePrivateFolder) {
  testing::TempDir temp;
  testing::ScopedTempFolder scoped(temp.path());
  std::wstring error;
  const std::wstring path = make_temp_archive_path(L"https://example.com/a.zip", error);
  ASSERT_NE(L"", path) << error;
  EXPECT_EQ(L"", error);
  // In a folder of its own inside the temporary folder, made by the call.
  const std::wstring folder = platform::parent_path(path);
  EXPECT_EQ(temp.path(), platform::parent_path(folder));
  EXPECT_TRUE(platform::is_directory(folder));
  const std::wstring name = platform::file_name(path);
  EXPECT_EQ(0u, name.rfind(L"kst", 0)) << name;
  EXPECT_EQ(L".zip", name.substr(name.size() - 4));
  EXPECT_EQ(3u + 16u + 4u, name.size());
  EXPECT_EQ(std::wstring::npos, name.find_first_not_of(L"kst0123456789ABCDEF.zip"));
  EXPECT_FALSE(platform::path_exists(path));  // only the name is made
  // The same URL always gets the same name; another URL another one.
  EXPECT_EQ(path, make_temp_archive_path(L"https://example.com/a.zip", error));
  EXPECT_NE(path, make_temp_archive_path(L"https://example.com/b.zip", error));
}

TEST(TempArchivePath, UnusableTemporaryFolderFailsWithItsText) {
  testing::TempDir temp;
  testing::ScopedTempFolder scoped(temp / L"missing");
  std::wstring error;
  EXPECT_EQ(L"", make_temp_archive_path(L"https://example.com/a.zip", error));
  EXPECT_EQ(L"Failed to allocate a temporary archive path.", error);
}

}  // namespace
}  // namespace kst
