#include "install/archive_checksum.h"

#include <gtest/gtest.h>

#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

class ArchiveChecksumTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_activity_log(); }
  void TearDown() override { testing::reset_activity_log(); }
  testing::TempDir temp_;
};

TEST_F(ArchiveChecksumTest, EmptyFileGivesTheDigestOfEmptyInput) {
  const std::wstring path = temp_ / L"empty.zip";
  ASSERT_TRUE(testing::write_file(path, ""));
  std::wstring error = L"untouched";
  const std::wstring digest = compute_file_sha256(path, error);
  EXPECT_EQ(L"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", digest);
  EXPECT_EQ(L"untouched", error);
  EXPECT_TRUE(testing::log_has_message(testing::read_log_messages(),
                                       L"SHA-256 completed for " + path + L": " + digest));
}

TEST_F(ArchiveChecksumTest, HashesEveryByteOfAnExactMultipleOfTheReadSize) {
  // Two full reads, then a read of zero bytes.
  std::string bytes(std::size_t{2} * 65536, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<char>(i % 251);
  }
  const std::wstring path = temp_ / L"two-pieces.zip";
  ASSERT_TRUE(testing::write_file(path, bytes));
  std::wstring error;
  // Reference digest from Python's hashlib over the same bytes.
  EXPECT_EQ(L"feb1e4409d009e0ec502eaabe321f86b5197a881e9b765252ec8a75d6957596d",
            compute_file_sha256(path, error));
  EXPECT_TRUE(error.empty());
}

TEST_F(ArchiveChecksumTest, ShortInputInOnePieceIsLowerCaseHex) {
  const std::wstring path = temp_ / L"abc.zip";
  ASSERT_TRUE(testing::write_file(path, "abc"));
  std::wstring error;
  EXPECT_EQ(L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
            compute_file_sha256(path, error));
}

TEST_F(ArchiveChecksumTest, MissingFileFailsWithOneLogLine) {
  std::wstring error;
  EXPECT_EQ(L"", compute_file_sha256(temp_ / L"missing.zip", error));
  EXPECT_EQ(L"Failed to open the downloaded archive.", error);
  const std::vector<std::wstring> messages = testing::read_log_messages();
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(L"SHA-256 failed: Failed to open the downloaded archive.", messages[0]);
}

TEST_F(ArchiveChecksumTest, FolderIsNeverHashedAsAnEmptyFile) {
  // POSIX opens a folder and then fails to read it; Windows refuses to open
  // it. Either way there is no digest.
  std::wstring error;
  EXPECT_EQ(L"", compute_file_sha256(temp_.path(), error));
#ifdef _WIN32
  EXPECT_EQ(L"Failed to open the downloaded archive.", error);
#else
  EXPECT_EQ(L"Failed to read the downloaded archive.", error);
#endif
  EXPECT_TRUE(testing::log_has_message(testing::read_log_messages(), L"SHA-256 failed: " + error));
}

}  // namespace
}  // namespace kst
