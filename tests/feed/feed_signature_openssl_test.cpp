// The signature scheme against an independent implementation: keys and
// signatures made by the openssl command are read by the Hub, and the Hub's
// are checked by the openssl command. Native builds only (the Windows build's
// tests run under Wine, where the Linux command cannot be started).
#ifndef _WIN32

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "feed/feed_signature.h"
#include "platform/command_line.h"
#include "platform/signature.h"
#include "platform/text.h"
#include "support/hex_bytes.h"
#include "support/temp_dir.h"
#include "support/test_process.h"

namespace kst {
namespace {

using Bytes = std::vector<unsigned char>;

constexpr const wchar_t* kOpenSsl = L"/usr/bin/openssl";

// The DER header of a P-256 SubjectPublicKeyInfo; the 65-byte point follows.
const Bytes kPublicKeyInfoHeader =
    testing::hex_bytes("3059301306072a8648ce3d020106082a8648ce3d03010703420004");
// The start of the SEC1 private key openssl writes for P-256, up to the scalar.
const Bytes kPrivateKeyHeader = testing::hex_bytes(
    "307702010104"
    "20");

int openssl(const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> command{kOpenSsl};
  command.insert(command.end(), arguments.begin(), arguments.end());
  testing::TestProcess process(platform::join_command_line(command));
  return process.started() ? process.wait() : -1;
}

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// One INTEGER of a DER ECDSA-Sig-Value as 32 big-endian bytes.
bool read_integer(const Bytes& der, std::size_t& at, Bytes& raw) {
  if (at + 2 > der.size() || der[at] != 0x02 || at + 2 + der[at + 1] > der.size()) {
    return false;
  }
  Bytes value(der.begin() + static_cast<long>(at) + 2, der.begin() + static_cast<long>(at) + 2 + der[at + 1]);
  at += 2 + der[at + 1];
  while (value.size() > 32 && value.front() == 0) {
    value.erase(value.begin());
  }
  if (value.size() > 32) {
    return false;
  }
  raw.insert(raw.end(), 32 - value.size(), 0);
  raw.insert(raw.end(), value.begin(), value.end());
  return true;
}

Bytes der_to_raw(const Bytes& der) {
  Bytes raw;
  std::size_t at = 2;
  if (der.size() < 2 || der[0] != 0x30 || der[1] + 2u != der.size() || !read_integer(der, at, raw) ||
      !read_integer(der, at, raw) || at != der.size()) {
    return {};
  }
  return raw;
}

Bytes integer_to_der(Bytes value) {
  while (value.size() > 1 && value.front() == 0 && value[1] < 0x80) {
    value.erase(value.begin());
  }
  if (value.front() >= 0x80) {
    value.insert(value.begin(), 0);
  }
  value.insert(value.begin(), {0x02, static_cast<unsigned char>(value.size())});
  return value;
}

Bytes raw_to_der(const Bytes& raw) {
  Bytes body = integer_to_der(Bytes(raw.begin(), raw.begin() + 32));
  const Bytes s = integer_to_der(Bytes(raw.begin() + 32, raw.end()));
  body.insert(body.end(), s.begin(), s.end());
  body.insert(body.begin(), {0x30, static_cast<unsigned char>(body.size())});
  return body;
}

class OpenSslCrossCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kOpenSsl)) {
      GTEST_SKIP() << "no openssl command";
    }
    ASSERT_TRUE(testing::write_file(manifest_path_, manifest_));
  }

  // A key pair made by openssl: its scalar and point as the seam takes them.
  platform::EcdsaP256KeyPair openssl_key_pair() {
    EXPECT_EQ(openssl({L"ecparam", L"-name", L"prime256v1", L"-genkey", L"-noout", L"-out", key_path_}), 0);
    EXPECT_EQ(openssl({L"ec", L"-in", key_path_, L"-outform", L"DER", L"-out", dir_ / L"key.der"}), 0);
    const Bytes der = bytes_of(testing::read_file(dir_ / L"key.der"));
    if (der.size() < 7 + 32 + 65 ||
        !std::equal(kPrivateKeyHeader.begin(), kPrivateKeyHeader.end(), der.begin())) {
      ADD_FAILURE() << "openssl wrote an unexpected private key";
      return {};
    }
    return {Bytes(der.begin() + 7, der.begin() + 39), Bytes(der.end() - 65, der.end())};
  }

  // Whether openssl accepts signature (r || s) of the file at path by point.
  int openssl_verify(const Bytes& point, const Bytes& signature, const std::wstring& path) {
    Bytes info = kPublicKeyInfoHeader;
    info.insert(info.end(), point.begin() + 1, point.end());
    EXPECT_TRUE(testing::write_file(dir_ / L"public.der", text_of(info)));
    EXPECT_TRUE(testing::write_file(dir_ / L"signature.der", text_of(raw_to_der(signature))));
    return openssl({L"dgst", L"-sha256", L"-verify", dir_ / L"public.der", L"-keyform", L"DER", L"-signature",
                    dir_ / L"signature.der", path});
  }

  testing::TempDir dir_;
  const std::wstring key_path_ = dir_ / L"key.pem";
  const std::wstring manifest_path_ = dir_ / L"releases";
  const std::string manifest_ =
      "{\"releases\":[{\"version\":\"4.3-stable\"}],\"pre_releases\":[],\"archive\":[]}\n";
};

TEST_F(OpenSslCrossCheck, TheHubAcceptsAManifestSignedByOpenSsl) {
  const platform::EcdsaP256KeyPair pair = openssl_key_pair();
  ASSERT_EQ(pair.public_key.size(), 65u);
  ASSERT_EQ(
      openssl({L"dgst", L"-sha256", L"-sign", key_path_, L"-out", dir_ / L"signature.der", manifest_path_}),
      0);
  FeedSignatureFile file;
  file.key_id = feed_key_id(pair.public_key);
  file.signature = der_to_raw(bytes_of(testing::read_file(dir_ / L"signature.der")));
  ASSERT_EQ(file.signature.size(), 64u);

  FeedPublicKey key;
  std::wstring reason;
  ASSERT_TRUE(read_feed_public_key(write_feed_public_key(pair.public_key), key, reason));
  const ManifestSignatureCheck check =
      verify_manifest_signature(manifest_, write_feed_signature_file(file), {key});
  EXPECT_TRUE(check.ok) << platform::wide_to_utf8(check.reason);
  EXPECT_FALSE(verify_manifest_signature(manifest_ + " ", write_feed_signature_file(file), {key}).ok);
}

TEST_F(OpenSslCrossCheck, OpenSslAcceptsWhatTheHubSigns) {
  // With a key of the Hub's and one of openssl's, so that both the point and
  // the scalar are read the way openssl means them.
  platform::EcdsaP256KeyPair generated;
  std::wstring error;
  ASSERT_TRUE(platform::generate_ecdsa_p256_key_pair(generated, error));
  for (const platform::EcdsaP256KeyPair& pair : {generated, openssl_key_pair()}) {
    Bytes signature;
    ASSERT_TRUE(platform::sign_ecdsa_p256_sha256(pair, manifest_, signature, error))
        << platform::wide_to_utf8(error);
    EXPECT_EQ(openssl_verify(pair.public_key, signature, manifest_path_), 0);
    // And openssl tells a wrong one apart, so its yes above means something.
    ASSERT_TRUE(testing::write_file(dir_ / L"other", manifest_ + " "));
    EXPECT_NE(openssl_verify(pair.public_key, signature, dir_ / L"other"), 0);
  }
}

TEST_F(OpenSslCrossCheck, KeyIdIsTheStartOfTheSha256OfThePoint) {
  const platform::EcdsaP256KeyPair pair = openssl_key_pair();
  ASSERT_TRUE(testing::write_file(dir_ / L"point", text_of(pair.public_key)));
  ASSERT_EQ(openssl({L"dgst", L"-sha256", L"-binary", L"-out", dir_ / L"point.sha256", dir_ / L"point"}), 0);
  const Bytes digest = bytes_of(testing::read_file(dir_ / L"point.sha256"));
  ASSERT_EQ(digest.size(), 32u);
  std::string expected;
  for (std::size_t i = 0; i < 8; ++i) {
    static constexpr char kDigits[] = "0123456789abcdef";
    expected += kDigits[digest[i] >> 4];
    expected += kDigits[digest[i] & 0x0F];
  }
  EXPECT_EQ(feed_key_id(pair.public_key), expected);
}

}  // namespace
}  // namespace kst

#endif
