/*
 * Tests the text forms that feed signing uses and the check that ties them to a manifest. A public
 * key is one line: a scheme prefix and the base64 point. A signature file holds three lines:
 * version, 16-digit key id and a 64-byte base64 signature. verify_manifest_signature reads that
 * file, picks the trusted keys whose id matches, and verifies the exact manifest bytes with them,
 * using real P-256 keys made through the platform seam.
 */
#include "feed/feed_signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base64.h"
#include "platform/signature.h"
#include "platform/text.h"
#include "support/hex_bytes.h"

namespace kst {
namespace {

using testing::hex_bytes;

// The P-256 point of RFC 6979, appendix A.2.5, and the first 16 digits of
// its SHA-256 (taken with sha256sum).
const std::vector<unsigned char> kPoint = hex_bytes(
    "04"
    "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
    "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
constexpr const char* kPointId = "b18b86ce1389e46d";
// The text form of kPoint: the kestrune-ecdsa-p256: prefix, then the point in padded base64, 88
// characters for 65 bytes.
constexpr const char* kPointText =
    "kestrune-ecdsa-p256:BGD+1LolWp0xyWHrdMY1bWjASbiSO2H6bOZpYi5g8p+2eQP+"
    "EAi4vJmkGunpVii8ZPLxsgwtfp9Rd6PClNRGIpk=";

// A signature line of 64 bytes that are not a signature of anything.
const std::string kSomeSignature = platform::encode_base64(std::vector<unsigned char>(64, 0x5A));

// The writer adds no line end. The reader takes the text bare or with one LF or CRLF after it, and
// sets the id from the point.
TEST(FeedPublicKey, ReadsAndWritesTheKeyText) {
  EXPECT_EQ(write_feed_public_key(kPoint), kPointText);
  for (const std::string& text :
       {std::string(kPointText), std::string(kPointText) + "\n", std::string(kPointText) + "\r\n"}) {
    FeedPublicKey key;
    std::wstring reason;
    ASSERT_TRUE(read_feed_public_key(text, key, reason)) << platform::wide_to_utf8(reason);
    EXPECT_EQ(key.point, kPoint);
    EXPECT_EQ(key.id, kPointId);
  }
  EXPECT_EQ(feed_key_id(kPoint), kPointId);
}

// The prefix must match exactly and start the text, and only base64 may follow it, so a space, a
// second line end or a lone CR fails as base64. The body cut to 44 characters is 33 bytes and an
// empty body is 0 bytes; both are refused for not being 65. off_curve flips the lowest bit of Y's
// last byte, so the size is right but the point is off the curve.
TEST(FeedPublicKey, RefusesAnyOtherText) {
  const std::string good = kPointText;
  const std::string body = good.substr(good.find(':') + 1);
  std::vector<unsigned char> off_curve = kPoint;
  off_curve[64] ^= 1;
  const std::pair<std::string, const char*> cases[] = {
      {"", "does not start"},
      {body, "does not start"},
      {"KESTRUNE-ECDSA-P256:" + body, "does not start"},
      {"kestrune-ecdsa-p384:" + body, "does not start"},
      {" " + good, "does not start"},
      {"kestrune-ecdsa-p256: " + body, "base64"},
      {good + " ", "base64"},
      {good + "\n\n", "base64"},
      {good + "\r", "base64"},
      {"kestrune-ecdsa-p256:" + body.substr(0, 44), "65 bytes"},
      {"kestrune-ecdsa-p256:" + platform::encode_base64(off_curve), "curve"},
      {"kestrune-ecdsa-p256:", "65 bytes"},
  };
  for (const auto& [text, why] : cases) {
    SCOPED_TRACE(text);
    // Seeded with values no read would give, so the check below shows that a refused read leaves
    // the key untouched.
    FeedPublicKey key{{1}, "x"};
    std::wstring reason;
    EXPECT_FALSE(read_feed_public_key(text, key, reason));
    EXPECT_NE(platform::wide_to_utf8(reason).find(why), std::string::npos) << platform::wide_to_utf8(reason);
    EXPECT_EQ(key.id, "x");
  }
}

// The reader takes LF or CRLF line ends, but the writer gives LF, so the CRLF file writes back as
// the LF one.
TEST(FeedSignatureFile, ReadsTheThreeLines) {
  const std::string lf =
      "kestrune-feed-signature 1\nkey 0123456789abcdef\nsignature " + kSomeSignature + "\n";
  const std::string crlf =
      "kestrune-feed-signature 1\r\nkey 0123456789abcdef\r\nsignature " + kSomeSignature + "\r\n";
  for (const std::string& bytes : {lf, crlf}) {
    FeedSignatureFile file;
    std::wstring reason;
    ASSERT_TRUE(read_feed_signature_file(bytes, file, reason)) << platform::wide_to_utf8(reason);
    EXPECT_EQ(file.key_id, "0123456789abcdef");
    EXPECT_EQ(file.signature, std::vector<unsigned char>(64, 0x5A));
    EXPECT_EQ(write_feed_signature_file(file), lf);
  }
}

// The first line must be exactly the prefix, one space and a plain decimal 1. A BOM, a leading
// blank line or wrong case is not a feed signature, and 01 is an unsupported version. A trailing
// space, a double space, a NUL or a number too big is not a number. The key id must be exactly 16
// lowercase hex digits after one space.
TEST(FeedSignatureFile, RefusesAnyOtherFileWithItsReason) {
  const std::string version = "kestrune-feed-signature 1\n";
  const std::string key = "key 0123456789abcdef\n";
  const std::string signature = "signature " + kSomeSignature + "\n";
  const std::string whole = version + key + signature;
  const std::pair<std::string, const char*> cases[] = {
      {"", "empty"},
      {"\xEF\xBB\xBF" + whole, "not a feed signature"},
      {"<html><body>Not found</body></html>\n", "not a feed signature"},
      {"\n" + whole, "not a feed signature"},
      {"kestrune-feed-signature 2\n" + key + signature, "version 2 is not supported"},
      {"kestrune-feed-signature 01\n" + key + signature, "version 01 is not supported"},
      {"kestrune-feed-signature\n" + key + signature, "not a feed signature"},
      {"kestrune-feed-signature \n" + key + signature, "not a number"},
      {"kestrune-feed-signature 1 \n" + key + signature, "not a number"},
      {"kestrune-feed-signature  1\n" + key + signature, "not a number"},
      {"kestrune-feed-signature 9999999999\n" + key + signature, "not a number"},
      {"Kestrune-feed-signature 1\n" + key + signature, "not a feed signature"},
      {"kestrune-feed-signature 1", "ends after its first line"},
      {version, "second line"},
      {version + "key 0123456789abcdef", "ends after its second line"},
      {version + key, "third line"},
      {version + key + "signature " + kSomeSignature, "no line end"},
      {version + key + "signature " + kSomeSignature.substr(0, 41), "base64"},
      {version + key + "signature " + kSomeSignature.substr(0, 44) + "\n", "is 33 bytes"},
      {version + key + "signature " + platform::encode_base64(std::vector<unsigned char>(65, 1)) + "\n",
       "is 65 bytes"},
      {version + key + "signature \n", "is 0 bytes"},
      {version + key + "signature  " + kSomeSignature + "\n", "base64"},
      {whole + "\n", "goes on after"},
      {whole + whole, "goes on after"},
      {version + signature + key, "second line"},
      {version + "key 0123456789ABCDEF\n" + signature, "key id"},
      {version + "key 0123456789abcde\n" + signature, "key id"},
      {version + "key 0123456789abcdef0\n" + signature, "key id"},
      {version + "key  0123456789abcdef\n" + signature, "key id"},
      {version + "key 0123456789abcdeg\n" + signature, "key id"},
      {version + "key: 0123456789abcdef\n" + signature, "second line"},
      {version + key + "signature " + kSomeSignature + "\r\r\n", "base64"},
      {version + "\r" + key + signature, "second line"},
      {std::string("kestrune-feed-signature 1\0\n", 27) + key + signature, "not a number"},
  };
  // On the signature line, 41 base64 characters are not whole 4-character groups, 44 decode to 33
  // bytes, and 65 bytes are one too many. Only one CR before the LF is taken off, so CR CR LF
  // leaves a CR in the base64. After each refusal key_id must still be x.
  for (const auto& [bytes, why] : cases) {
    SCOPED_TRACE(bytes);
    FeedSignatureFile file{"x", {1}};
    std::wstring reason;
    EXPECT_FALSE(read_feed_signature_file(bytes, file, reason));
    EXPECT_NE(platform::wide_to_utf8(reason).find(why), std::string::npos) << platform::wide_to_utf8(reason);
    EXPECT_EQ(file.key_id, "x");
  }
}

// A feed owner's key pair and a signed manifest, made once through the seam.
class ManifestSignature : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so every test below shares the same two key pairs
  // held in the static members.
  static void SetUpTestSuite() {
    std::wstring error;
    ASSERT_TRUE(platform::generate_ecdsa_p256_key_pair(owner_, error)) << platform::wide_to_utf8(error);
    ASSERT_TRUE(platform::generate_ecdsa_p256_key_pair(stranger_, error)) << platform::wide_to_utf8(error);
  }

  // Goes through the written text and the reader instead of filling FeedPublicKey by hand, so the
  // id is the one the reader computes from the point.
  static FeedPublicKey public_key(const platform::EcdsaP256KeyPair& pair) {
    FeedPublicKey key;
    std::wstring reason;
    EXPECT_TRUE(read_feed_public_key(write_feed_public_key(pair.public_key), key, reason));
    return key;
  }

  // Signs the manifest with the pair and names the pair's own key id, giving a file the check
  // should accept for exactly these bytes and this key.
  static std::string signature_file(const platform::EcdsaP256KeyPair& pair, std::string_view manifest) {
    FeedSignatureFile file;
    file.key_id = feed_key_id(pair.public_key);
    std::wstring error;
    EXPECT_TRUE(platform::sign_ecdsa_p256_sha256(pair, manifest, file.signature, error));
    return write_feed_signature_file(file);
  }

  // Every refusal, whatever its cause, leaves key_id empty and carries the same problem text. Only
  // reason tells the causes apart, so the tests match a fragment of it.
  static void expect_refused(const ManifestSignatureCheck& check, const char* why) {
    EXPECT_FALSE(check.ok);
    EXPECT_TRUE(check.key_id.empty());
    EXPECT_EQ(check.problem, L"The releases feed's signature is missing or invalid.");
    EXPECT_NE(platform::wide_to_utf8(check.reason).find(why), std::string::npos)
        << platform::wide_to_utf8(check.reason);
  }

  static inline platform::EcdsaP256KeyPair owner_;
  static inline platform::EcdsaP256KeyPair stranger_;
  // These are the exact bytes signed, including the final LF.
  const std::string manifest_ =
      "{\"releases\":[{\"version\":\"4.3-stable\",\"url\":\"https://h/4.3.zip\",\"sha256\":\"ab12\"}],"
      "\"pre_releases\":[],\"archive\":[]}\n";
};

// The stranger's key is listed first, so acceptance shows the check looks past a trusted key whose
// id differs. key_id reports the key that verified.
TEST_F(ManifestSignature, AcceptsTheOwnersSignatureOfTheExactBytes) {
  const FeedPublicKey owner = public_key(owner_);
  const ManifestSignatureCheck check =
      verify_manifest_signature(manifest_, signature_file(owner_, manifest_), {public_key(stranger_), owner});
  EXPECT_TRUE(check.ok) << platform::wide_to_utf8(check.reason);
  EXPECT_EQ(check.key_id, owner.id);
  EXPECT_TRUE(check.problem.empty());
}

TEST_F(ManifestSignature, RefusesAManifestWithAnyByteChanged) {
  const std::string signature = signature_file(owner_, manifest_);
  const std::vector<FeedPublicKey> trusted{public_key(owner_)};
  std::vector<std::string> tampered;
  // Flips the lowest bit of the first byte, of the first version digit and of the final LF. An
  // added LF, a dropped LF, a leading BOM and an empty manifest follow. Each must be refused as a
  // mismatch, not for its format.
  for (const std::size_t at : {std::size_t{0}, manifest_.find("4.3"), manifest_.size() - 1}) {
    std::string changed = manifest_;
    changed[at] = static_cast<char>(changed[at] ^ 0x01);
    tampered.push_back(changed);
  }
  tampered.push_back(manifest_ + "\n");
  tampered.push_back(manifest_.substr(0, manifest_.size() - 1));
  tampered.push_back("\xEF\xBB\xBF" + manifest_);
  tampered.push_back("");
  for (const std::string& manifest : tampered) {
    SCOPED_TRACE(manifest);
    expect_refused(verify_manifest_signature(manifest, signature, trusted), "does not match the manifest");
  }
}

// With no trusted key of the named id, or no trusted keys at all, the reason is that the key is
// not trusted.
TEST_F(ManifestSignature, RefusesASignatureByAKeyThatIsNotTrusted) {
  const std::string signature = signature_file(stranger_, manifest_);
  expect_refused(verify_manifest_signature(manifest_, signature, {public_key(owner_)}), "not trusted");
  expect_refused(verify_manifest_signature(manifest_, signature, {}), "not trusted");
}

// Naming a trusted id is not enough. The owner's key is found, but the stranger's signature fails
// under it, so the reason is a mismatch rather than an untrusted key.
TEST_F(ManifestSignature, RefusesAKeyIdThatNamesATrustedKeyForAnotherKeysSignature) {
  // The stranger signs and writes the owner's id on the file.
  FeedSignatureFile file;
  std::wstring error;
  ASSERT_TRUE(platform::sign_ecdsa_p256_sha256(stranger_, manifest_, file.signature, error));
  file.key_id = feed_key_id(owner_.public_key);
  expect_refused(verify_manifest_signature(manifest_, write_feed_signature_file(file), {public_key(owner_)}),
                 "does not match the manifest");
}

// Two trusted keys share the owner's id, and the impostor comes first. Acceptance means that after
// one key with that id fails, the check goes on to the next; with the impostor alone, it fails.
TEST_F(ManifestSignature, TriesEveryTrustedKeyThatSharesTheId) {
  FeedPublicKey impostor = public_key(stranger_);
  impostor.id = feed_key_id(owner_.public_key);
  const std::string signature = signature_file(owner_, manifest_);
  const ManifestSignatureCheck check =
      verify_manifest_signature(manifest_, signature, {impostor, public_key(owner_)});
  EXPECT_TRUE(check.ok) << platform::wide_to_utf8(check.reason);
  expect_refused(verify_manifest_signature(manifest_, signature, {impostor}), "does not match the manifest");
}

TEST_F(ManifestSignature, RefusesAValidSignatureOfAnotherManifest) {
  const std::string other = "{\"releases\":[],\"pre_releases\":[],\"archive\":[]}\n";
  expect_refused(verify_manifest_signature(manifest_, signature_file(owner_, other), {public_key(owner_)}),
                 "does not match the manifest");
}

// An empty fragment matches any reason, so each prefix from 1 byte to one short of the whole only
// has to be refused, whatever the cause.
TEST_F(ManifestSignature, RefusesAMissingOrCutSignatureFile) {
  const std::string signature = signature_file(owner_, manifest_);
  const std::vector<FeedPublicKey> trusted{public_key(owner_)};
  expect_refused(verify_manifest_signature(manifest_, "", trusted), "empty");
  // Cut anywhere, the file is refused: no prefix of it reads as a signature.
  for (std::size_t size = 1; size < signature.size(); ++size) {
    SCOPED_TRACE(size);
    expect_refused(verify_manifest_signature(manifest_, signature.substr(0, size), trusted), "");
  }
}

TEST_F(ManifestSignature, RefusesAnotherVersionOfTheFile) {
  std::string signature = signature_file(owner_, manifest_);
  // Only the version line holds a space, a 1 and an LF in a row, so this replace turns it into
  // version 2.
  signature.replace(signature.find(" 1\n"), 3, " 2\n");
  expect_refused(verify_manifest_signature(manifest_, signature, {public_key(owner_)}), "version 2");
}

TEST_F(ManifestSignature, RefusesAnAlteredSignature) {
  FeedSignatureFile file;
  std::wstring reason;
  ASSERT_TRUE(read_feed_signature_file(signature_file(owner_, manifest_), file, reason));
  // Flips the top bit of the first and last byte of each 32-byte half, r and s. The file still
  // reads, so each refusal comes from verification.
  for (const std::size_t at : {std::size_t{0}, std::size_t{31}, std::size_t{32}, std::size_t{63}}) {
    FeedSignatureFile altered = file;
    altered.signature[at] ^= 0x80;
    expect_refused(
        verify_manifest_signature(manifest_, write_feed_signature_file(altered), {public_key(owner_)}),
        "does not match the manifest");
  }
}

}  // namespace
}  // namespace kst
