// The cache of editor folders' sizes: a folder as it was measured is not
// walked again, one that changed (or another folder at its name) is, and a
// damaged cache file is measured anew and written whole.
#include "hub/folder_size_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

class FolderSizeCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(write_file(folder_ + L"/kestrune.editor.exe", std::string(1000, 'E')));
    ASSERT_TRUE(write_file(folder_ + L"/data/pack/a.pck", std::string(200, 'P')));
  }

  // The size of the folder through a cache read from the file and saved.
  std::uint64_t measured(std::size_t& hits) const {
    FolderSizeCache cache(cache_file_);
    const std::uint64_t size = cache.size_of(folder_);
    hits = cache.hits();
    EXPECT_TRUE(cache.save());
    return size;
  }

  TempDir temp_;
  std::wstring folder_ = temp_ / L"Editors/kestrune-4.3-stable";
  std::wstring cache_file_ = temp_ / L"Hub/folder_sizes.json";
};

TEST_F(FolderSizeCacheTest, AnUnchangedFolderIsTakenFromTheFileAndAChangedOneMeasuredAgain) {
  std::size_t hits = 0;
  EXPECT_EQ(1200u, measured(hits));
  EXPECT_EQ(0u, hits);
  // A file deep inside grows; the folder's own time does not move, so the
  // size kept is given (what the cache accepts for an install the Hub made).
  ASSERT_TRUE(write_file(folder_ + L"/data/pack/a.pck", std::string(500, 'P')));
  EXPECT_EQ(1200u, measured(hits));
  EXPECT_EQ(1u, hits);
  // An entry added at the top changes the folder's time: measured again.
  ASSERT_TRUE(write_file(folder_ + L"/extra.txt", std::string(30, 'x')));
  EXPECT_EQ(1530u, measured(hits));
  EXPECT_EQ(0u, hits);
  EXPECT_EQ(1530u, measured(hits));
  EXPECT_EQ(1u, hits);
}

TEST_F(FolderSizeCacheTest, AnotherFolderPutInThePlaceIsMeasuredWhateverItsTime) {
  std::size_t hits = 0;
  EXPECT_EQ(1200u, measured(hits));
  const std::wstring other = temp_ / L"Editors/other";
  ASSERT_TRUE(write_file(other + L"/kestrune.editor.exe", std::string(77, 'E')));
  // The other folder gets the measured one's time, where the system lets a
  // folder's time be set: only its identity differs.
  std::error_code ignored;
  std::filesystem::last_write_time(platform::to_path(other),
                                   std::filesystem::last_write_time(platform::to_path(folder_)), ignored);
  std::filesystem::rename(platform::to_path(folder_), platform::to_path(temp_ / L"Editors/old"));
  std::filesystem::rename(platform::to_path(other), platform::to_path(folder_));
  EXPECT_EQ(77u, measured(hits));
  EXPECT_EQ(0u, hits);
}

TEST_F(FolderSizeCacheTest, ADamagedFileIsIgnoredAndWrittenAnew) {
  for (const std::string& damaged : {std::string("{\"folders\": [{\"folder\": \"x\", \"size\": "),
                                     std::string("\xff\xfe garbage"), std::string("[]")}) {
    ASSERT_TRUE(write_file(cache_file_, damaged));
    std::size_t hits = 0;
    EXPECT_EQ(1200u, measured(hits));
    EXPECT_EQ(0u, hits);
    std::vector<FolderSizeEntry> entries;
    ASSERT_TRUE(parse_folder_sizes(read_file(cache_file_), entries));
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(1200u, entries[0].size);
    EXPECT_EQ(folder_, entries[0].folder);
  }
  // An entry whose size is no number is left out, its neighbour read.
  std::vector<FolderSizeEntry> entries;
  ASSERT_TRUE(
      parse_folder_sizes("{\"folders\": [{\"folder\": \"a\", \"volume\": \"1\", \"file\": \"2\", "
                         "\"modified\": \"3\", \"size\": 4},"
                         " {\"folder\": \"b\", \"volume\": \"1\", \"file\": \"5\", \"modified\": \"6\", "
                         "\"size\": \"18446744073709551615\"}]}",
                         entries));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(L"b", entries[0].folder);
  EXPECT_EQ(UINT64_MAX, entries[0].size);
}

}  // namespace
}  // namespace kst
