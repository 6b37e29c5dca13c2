#include "install/zip_directory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/temp_dir.h"
#include "support/zip_writer.h"

namespace kst {
namespace {

ReadAt reader_of(const std::string& file) {
  return [&file](std::uint64_t offset, std::size_t size, std::string& bytes) {
    bytes = offset >= file.size() ? std::string() : file.substr(static_cast<std::size_t>(offset), size);
    return true;
  };
}

std::optional<std::uint64_t> size_of(const std::string& file) {
  return zip_uncompressed_size(reader_of(file), file.size());
}

std::string zip_of(const std::vector<testing::ZipMember>& members) {
  testing::TempDir temp;
  EXPECT_TRUE(testing::write_stored_zip(temp / L"a.zip", members));
  return testing::read_file(temp / L"a.zip");
}

void put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  }
}

// One entry of 5 GiB, its sizes in a zip64 extra field, found through the
// zip64 end record: what a large editor archive looks like.
std::string zip64_directory_only() {
  std::string file(100, 'x');  // stands for the local header and data
  const std::uint64_t directory_offset = file.size();
  std::string entry;
  put(entry, 0x02014b50, 4);
  put(entry, 45, 2);
  put(entry, 45, 2);
  put(entry, 0, 2);
  put(entry, 8, 2);
  put(entry, 0, 4);
  put(entry, 0, 4);
  put(entry, 0xFFFFFFFF, 4);  // compressed
  put(entry, 0xFFFFFFFF, 4);  // uncompressed
  put(entry, 1, 2);           // name length
  put(entry, 20, 2);          // extra length
  put(entry, 0, 2);
  put(entry, 0, 2);
  put(entry, 0, 2);
  put(entry, 0, 4);
  put(entry, 0, 4);
  entry += "e";
  put(entry, 0x0001, 2);
  put(entry, 16, 2);
  put(entry, std::uint64_t{5} << 30, 8);  // uncompressed
  put(entry, 12345, 8);                   // compressed
  file += entry;
  const std::uint64_t record_offset = file.size();
  put(file, 0x06064b50, 4);
  put(file, 44, 8);
  put(file, 45, 2);
  put(file, 45, 2);
  put(file, 0, 4);
  put(file, 0, 4);
  put(file, 1, 8);
  put(file, 1, 8);
  put(file, entry.size(), 8);
  put(file, directory_offset, 8);
  put(file, 0x07064b50, 4);  // locator
  put(file, 0, 4);
  put(file, record_offset, 8);
  put(file, 1, 4);
  put(file, 0x06054b50, 4);  // end record, its fields full
  put(file, 0, 2);
  put(file, 0, 2);
  put(file, 0xFFFF, 2);
  put(file, 0xFFFF, 2);
  put(file, 0xFFFFFFFF, 4);
  put(file, 0xFFFFFFFF, 4);
  put(file, 0, 2);
  return file;
}

TEST(ZipUncompressedSize, SumsWhatTheDirectoryLists) {
  EXPECT_EQ(std::optional<std::uint64_t>(0), size_of(zip_of({})));
  EXPECT_EQ(std::optional<std::uint64_t>(11),
            size_of(zip_of({{"a/", ""}, {"a/b", "hello"}, {"c", "world!"}})));
  EXPECT_EQ(std::optional<std::uint64_t>(std::uint64_t{5} << 30), size_of(zip64_directory_only()));
  testing::TempDir temp;
  ASSERT_TRUE(testing::write_zip_bomb(temp / L"bomb.zip", "e", std::uint64_t{64} << 20));
  EXPECT_EQ(std::optional<std::uint64_t>(std::uint64_t{64} << 20),
            size_of(testing::read_file(temp / L"bomb.zip")));
}

TEST(ZipUncompressedSize, AFileCommentIsSkipped) {
  std::string file = zip_of({{"a", "12345"}});
  file[file.size() - 2] = 7;  // the comment length
  file += "comment";
  EXPECT_EQ(std::optional<std::uint64_t>(5), size_of(file));
}

TEST(ZipUncompressedSize, WhatIsNotAReadableZipGivesNothing) {
  const std::string good = zip_of({{"a", "12345"}, {"b", "678"}});
  std::string cut_directory = good;
  cut_directory.erase(cut_directory.size() - 30, 10);
  std::string wrong_count = good;
  wrong_count[wrong_count.size() - 12] = 9;  // entries on this disk and in all
  wrong_count[wrong_count.size() - 14] = 9;
  std::string past_the_end = good;
  past_the_end[past_the_end.size() - 6] = '\x7F';  // the directory's offset
  for (const std::string& bad : {std::string(), std::string("PK\x05\x06"), std::string(5000, 'x'),
                                 cut_directory, wrong_count, past_the_end}) {
    EXPECT_EQ(std::nullopt, size_of(bad));
  }
  // A reader that fails.
  EXPECT_EQ(std::nullopt, zip_uncompressed_size(
                              [](std::uint64_t, std::size_t, std::string&) { return false; }, good.size()));
}

}  // namespace
}  // namespace kst
