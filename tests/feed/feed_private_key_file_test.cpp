/*
 * Checks the three-line private key file of a feed owner: a version line, the base64 scalar, and
 * the public key text. write_feed_private_key_file must give exactly the bytes that
 * read_feed_private_key_file takes back, and each malformed file must be refused with a reason
 * naming what went wrong.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "feed/feed_signature.h"
#include "platform/base64.h"
#include "platform/text.h"
#include "support/hex_bytes.h"

namespace kst {
namespace {

using testing::hex_bytes;

// The key pair of RFC 6979, appendix A.2.5.
const std::vector<unsigned char> kScalar =
    hex_bytes("C9AFA9D845BA75166B5C215767B1D6934E50C3DB36E89B127B8A622B120F6721");
// An uncompressed P-256 point: the 04 prefix, then 32 bytes each of X and Y, 65 bytes in all.
const std::vector<unsigned char> kPoint = hex_bytes(
    "04"
    "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
    "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
constexpr const char* kPointId = "b18b86ce1389e46d";
// These are the lines the writer must produce for kScalar and kPoint, in this order. The refusal
// cases below splice, drop or swap them.
const std::string kVersionLine = "kestrune-feed-private-key 1\n";
const std::string kPrivateLine = "private ya+p2EW6dRZrXCFXZ7HWk05Qw9s26JsSe4piKxIPZyE=\n";
const std::string kPublicLine =
    "public kestrune-ecdsa-p256:BGD+1LolWp0xyWHrdMY1bWjASbiSO2H6bOZpYi5g8p+2eQP+"
    "EAi4vJmkGunpVii8ZPLxsgwtfp9Rd6PClNRGIpk=\n";

TEST(FeedPrivateKeyFile, ReadsWhatItWrites) {
  const std::string lf = kVersionLine + kPrivateLine + kPublicLine;
  // The writer ends each line with LF only. The CRLF copy built next checks that the reader also
  // takes CR LF line ends.
  EXPECT_EQ(write_feed_private_key_file(kScalar, kPoint), lf);
  std::string crlf;
  for (const char c : lf) {
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  for (const std::string& bytes : {lf, crlf}) {
    FeedPrivateKey key;
    std::wstring reason;
    ASSERT_TRUE(read_feed_private_key_file(bytes, key, reason)) << platform::wide_to_utf8(reason);
    EXPECT_EQ(key.scalar, kScalar);
    EXPECT_EQ(key.public_key.point, kPoint);
    EXPECT_EQ(key.public_key.id, kPointId);
  }
}

// Each reason only has to contain its fragment. The short scalar is 31 bytes of 7, one short of a
// P-256 scalar, and the public key AAAA decodes to three bytes, so neither line can hold a key. A
// missing final LF, an extra blank line and a doubled file are each refused.
TEST(FeedPrivateKeyFile, RefusesAnyOtherFileWithItsReason) {
  const std::string whole = kVersionLine + kPrivateLine + kPublicLine;
  const std::string short_scalar =
      "private " + platform::encode_base64(std::vector<unsigned char>(31, 7)) + "\n";
  const std::pair<std::string, const char*> cases[] = {
      {"", "empty"},
      {"kestrune-feed-signature 1\n" + kPrivateLine + kPublicLine, "not a feed private key"},
      {"kestrune-feed-private-key 2\n" + kPrivateLine + kPublicLine, "version 2 is not supported"},
      {"kestrune-feed-private-key x\n" + kPrivateLine + kPublicLine, "not a number"},
      {"kestrune-feed-private-key 1", "ends after its first line"},
      {kVersionLine + kPublicLine + kPrivateLine, "second line"},
      {kVersionLine + "private !!!!\n" + kPublicLine, "base64"},
      {kVersionLine + short_scalar + kPublicLine, "is 31 bytes"},
      {kVersionLine + kPrivateLine.substr(0, kPrivateLine.size() - 1), "ends after its second line"},
      {kVersionLine + kPrivateLine, "third line"},
      {kVersionLine + kPrivateLine + "public kestrune-ecdsa-p256:AAAA\n", "holds no public key"},
      // The point with one byte of Y changed is no point of the curve.
      {kVersionLine + kPrivateLine +
           "public kestrune-ecdsa-p256:BGD+1LolWp0xyWHrdMY1bWjASbiSO2H6bOZpYi5g8p+2eQP+"
           "EAi4vJmkGunpVii8ZPLxsgwtfp9Rd6PClNRGIpg=\n",
       "holds no public key"},
      {whole.substr(0, whole.size() - 1), "no line end"},
      {whole + "\n", "goes on after"},
      {whole + whole, "goes on after"},
  };
  for (const auto& [bytes, said] : cases) {
    FeedPrivateKey key;
    std::wstring reason;
    EXPECT_FALSE(read_feed_private_key_file(bytes, key, reason)) << bytes;
    EXPECT_NE(platform::wide_to_utf8(reason).find(said), std::string::npos) << bytes << "\n"
                                                                            << platform::wide_to_utf8(reason);
  }
}

}  // namespace
}  // namespace kst
