#include "install/kept_part_digest.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/native_file.h"
#include "support/log_reader.h"
#include "support/temp_dir.h"

namespace kst {
namespace {

class KeptPartDigestTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::reset_activity_log(); }
  void TearDown() override { testing::reset_activity_log(); }

  // Bytes that differ from piece to piece, so that a piece hashed twice, left
  // out or out of order changes the digest.
  static std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = static_cast<char>((i * 7 + i / 4093) % 253);
    }
    return bytes;
  }

  std::wstring digest_of(const std::string& bytes) {
    const std::wstring path = temp_ / L"reference.bin";
    std::wstring error;
    EXPECT_TRUE(testing::write_file(path, bytes));
    return compute_file_sha256(path, error);
  }

  testing::TempDir temp_;
};

// The whole file's digest, whether the rest lands before, while or after the
// kept part is hashed: pieces are written as a download writes them, right
// after the last, with the part's writer open throughout.
TEST_F(KeptPartDigestTest, TheDigestIsTheWholeFilesWheneverTheRestLands) {
  const struct {
    std::size_t kept;
    std::size_t rest;
    std::size_t piece;
    bool wait_for_kept_part;  // let the kept part finish before the first piece
  } cases[] = {
      {24u << 20, 64u << 10, 16u << 10, false},  // the rest ends long before the part is hashed
      {1000, 3u << 20, 65536, false},            // the part is hashed while the rest lands
      {300000, 1u << 20, 4096, true},            // everything after the part is hashed at once
      {1, 5, 1, false},
  };
  for (const auto& c : cases) {
    const std::string whole = pattern(c.kept + c.rest);
    const std::wstring path = temp_ / L"part.zip";
    ASSERT_TRUE(testing::write_file(path, whole.substr(0, c.kept)));
    platform::NewFile file;
    ASSERT_TRUE(file.open_for_update(path));
    ArchiveDigest digest;
    std::wstring error;
    ASSERT_TRUE(digest.start(error));
    {
      KeptPartDigest kept(digest, path, c.kept);
      if (c.wait_for_kept_part) {
        ASSERT_TRUE(kept.finish(c.kept));
      }
      for (std::size_t at = c.kept; at < whole.size(); at += c.piece) {
        const std::string piece = whole.substr(at, c.piece);
        ASSERT_TRUE(file.write_at(at, piece));
        ASSERT_TRUE(kept.add(at, piece.data(), piece.size())) << at;
      }
      ASSERT_TRUE(kept.finish(whole.size()));
      EXPECT_EQ(KeptPartDigest::Failure::none, kept.failure());
    }
    ASSERT_TRUE(file.close());
    EXPECT_EQ(digest_of(whole), digest.finish(path, error)) << c.kept << " kept, " << c.rest << " more";
  }
}

// A kept part shorter than its record says cannot be read: it is worth
// nothing, and the caller starts over rather than hashing a guess.
TEST_F(KeptPartDigestTest, APartShorterThanRecordedIsAFailureOfThePart) {
  const std::wstring path = temp_ / L"short.zip";
  ASSERT_TRUE(testing::write_file(path, pattern(1000)));
  ArchiveDigest digest;
  std::wstring error;
  ASSERT_TRUE(digest.start(error));
  KeptPartDigest kept(digest, path, 5000);
  EXPECT_FALSE(kept.finish(5000));
  EXPECT_EQ(KeptPartDigest::Failure::kept_part, kept.failure());
  EXPECT_EQ(L"Failed to read the part downloaded before.", kept.error());
}

TEST_F(KeptPartDigestTest, AMissingPartIsAFailureOfThePartAndNothingIsAddedAfterIt) {
  ArchiveDigest digest;
  std::wstring error;
  ASSERT_TRUE(digest.start(error));
  KeptPartDigest kept(digest, temp_ / L"gone.zip", 10);
  const std::string piece = "abc";
  EXPECT_FALSE(kept.finish(10));
  EXPECT_FALSE(kept.add(10, piece.data(), piece.size()));
  EXPECT_EQ(KeptPartDigest::Failure::kept_part, kept.failure());
}

}  // namespace
}  // namespace kst
