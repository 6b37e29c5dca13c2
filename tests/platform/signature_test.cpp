/*
 * Tests the P-256 ECDSA functions with SHA-256 against a published key and signature. Verification
 * must accept that signature and refuse each altered or malformed message, signature or key, with
 * a non-empty error. The public key check must accept the uncompressed point and refuse altered
 * ones. Signing with the known pair or with generated pairs is checked by verifying the result,
 * and a pair whose halves do not match must fail and leave the output untouched.
 */
#include "platform/signature.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/hex_bytes.h"

namespace kst::platform {
namespace {

using testing::hex_bytes;

// The P-256 key and the SHA-256 signature of "sample" from RFC 6979,
// appendix A.2.5: an answer worked out by others, the same for both back ends.
const Bytes kPrivateKey = hex_bytes("C9A33FD42F18C48941B41A0696DA0F935378B36705BD3DBEF819BBB771F86744");
// The uncompressed form is the 0x04 prefix and two 32-byte coordinates, 65 bytes in all, so index
// 64 is the last byte of the second coordinate.
const Bytes kPublicKey = hex_bytes(
    "04"
    "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6"
    "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299");
// r and s stay as hex text so the cases below can recombine them; each is 64 digits, so 32 bytes,
// and the signature is r followed by s, 64 bytes.
const std::string kR = "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716";
const std::string kS = "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8";
const Bytes kSignature = hex_bytes(kR + kS);
constexpr std::string_view kMessage = "sample";
// The order of the curve's group: r and s must lie below it.
const std::string kOrder = "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551";
// 64 zero digits, a zero value of the same 32-byte width as r and s.
const std::string kZero(64, '0');

// Takes a copy and uses at(), so an index past the end throws instead of writing beyond the
// buffer.
Bytes with_byte(Bytes bytes, std::size_t index, unsigned char value) {
  bytes.at(index) = value;
  return bytes;
}

// Toggles the lowest bit of one byte in a copy; index 5 falls in r and 63 in s.
Bytes flipped(Bytes bytes, std::size_t index) {
  bytes.at(index) ^= 0x01;
  return bytes;
}

TEST(EcdsaP256, VerifiesTheKnownSignature) {
  std::wstring error;
  EXPECT_TRUE(verify_ecdsa_p256_sha256(kPublicKey, kMessage, kSignature, error)) << error;
}

TEST(EcdsaP256, RefusesEveryAlteredOrMalformedInput) {
  struct Case {
    const char* what;
    Bytes public_key;
    std::string message;
    Bytes signature;
  };
  // A std::string, so one byte can be appended with +.
  const std::string message(kMessage);
  const Case cases[] = {
      {"another message", kPublicKey, "samplf", kSignature},
      {"a byte more", kPublicKey, message + "\n", kSignature},
      {"no message", kPublicKey, "", kSignature},
      {"r altered", kPublicKey, message, flipped(kSignature, 5)},
      {"s altered", kPublicKey, message, flipped(kSignature, 63)},
      {"r and s swapped", kPublicKey, message, hex_bytes(kS + kR)},
      {"r zero", kPublicKey, message, hex_bytes(kZero + kS)},
      {"s zero", kPublicKey, message, hex_bytes(kR + kZero)},
      {"r is the group order", kPublicKey, message, hex_bytes(kOrder + kS)},
      {"s is the group order", kPublicKey, message, hex_bytes(kR + kOrder)},
      {"signature all ones", kPublicKey, message, Bytes(64, 0xFF)},
      {"signature short", kPublicKey, message, Bytes(kSignature.begin(), kSignature.end() - 1)},
      {"signature long", kPublicKey, message, Bytes(65, 1)},
      {"signature empty", kPublicKey, message, {}},
      {"point off the curve", flipped(kPublicKey, 64), message, kSignature},
      {"point short", Bytes(kPublicKey.begin(), kPublicKey.end() - 1), message, kSignature},
      {"compressed point", with_byte(Bytes(kPublicKey.begin(), kPublicKey.begin() + 33), 0, 0x03), message,
       kSignature},
      {"hybrid point prefix", with_byte(kPublicKey, 0, 0x07), message, kSignature},
      {"point at zero", with_byte(Bytes(65, 0), 0, 0x04), message, kSignature},
      {"no key", {}, message, kSignature},
  };
  // Every case must fail and also give a reason; SCOPED_TRACE names the case in any failure
  // message.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::wstring error;
    EXPECT_FALSE(verify_ecdsa_p256_sha256(c.public_key, c.message, c.signature, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(EcdsaP256, ChecksThatAPublicKeyIsAPointOfTheCurve) {
  std::wstring error;
  EXPECT_TRUE(check_ecdsa_p256_public_key(kPublicKey, error)) << error;
  // Flips the last and the first coordinate byte, puts an unknown prefix, drops one byte, and
  // tries an empty key.
  for (const Bytes& bad : {flipped(kPublicKey, 64), flipped(kPublicKey, 1), with_byte(kPublicKey, 0, 0x06),
                           Bytes(kPublicKey.begin(), kPublicKey.end() - 1), Bytes{}}) {
    error.clear();
    EXPECT_FALSE(check_ecdsa_p256_public_key(bad, error));
    EXPECT_FALSE(error.empty());
  }
}

TEST(EcdsaP256, SignsWithAGivenKeyPairWhatTheCheckAccepts) {
  const std::string message = "{\"releases\":[]}\n";
  Bytes signature;
  std::wstring error;
  ASSERT_TRUE(sign_ecdsa_p256_sha256({kPrivateKey, kPublicKey}, message, signature, error)) << error;
  // Checked by verifying it rather than by comparing its bytes with a fixed signature.
  ASSERT_EQ(signature.size(), kEcdsaP256SignatureSize);
  EXPECT_TRUE(verify_ecdsa_p256_sha256(kPublicKey, message, signature, error)) << error;
  // One appended space must already break the signature.
  EXPECT_FALSE(verify_ecdsa_p256_sha256(kPublicKey, message + " ", signature, error));
}

TEST(EcdsaP256, GeneratesKeyPairsThatSign) {
  EcdsaP256KeyPair first;
  EcdsaP256KeyPair second;
  std::wstring error;
  ASSERT_TRUE(generate_ecdsa_p256_key_pair(first, error)) << error;
  ASSERT_TRUE(generate_ecdsa_p256_key_pair(second, error)) << error;
  ASSERT_EQ(first.private_key.size(), kEcdsaP256PrivateKeySize);
  ASSERT_EQ(first.public_key.size(), kEcdsaP256PublicKeySize);
  EXPECT_EQ(first.public_key[0], 0x04);
  // Two generations must not yield the same key.
  EXPECT_NE(first.private_key, second.private_key);
  EXPECT_NE(first.public_key, second.public_key);
  EXPECT_TRUE(check_ecdsa_p256_public_key(first.public_key, error)) << error;

  Bytes signature;
  ASSERT_TRUE(sign_ecdsa_p256_sha256(first, "manifest", signature, error)) << error;
  EXPECT_TRUE(verify_ecdsa_p256_sha256(first.public_key, "manifest", signature, error)) << error;
  // A signature from the first pair is refused under the second pair's public key.
  EXPECT_FALSE(verify_ecdsa_p256_sha256(second.public_key, "manifest", signature, error));
}

TEST(EcdsaP256, RefusesToSignWithAKeyPairThatDoesNotBelongTogether) {
  EcdsaP256KeyPair other;
  std::wstring error;
  ASSERT_TRUE(generate_ecdsa_p256_key_pair(other, error)) << error;
  const EcdsaP256KeyPair cases[] = {
      {kPrivateKey, other.public_key},
      {other.private_key, kPublicKey},
      {Bytes(kPrivateKey.begin(), kPrivateKey.end() - 1), kPublicKey},
      {kPrivateKey, flipped(kPublicKey, 64)},
  };
  for (const EcdsaP256KeyPair& pair : cases) {
    // Filled beforehand so the test can see that a failed signing leaves the output as it was.
    Bytes signature{1, 2, 3};
    error.clear();
    EXPECT_FALSE(sign_ecdsa_p256_sha256(pair, "manifest", signature, error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(signature, (Bytes{1, 2, 3}));
  }
}

}  // namespace
}  // namespace kst::platform
