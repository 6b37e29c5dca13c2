/*
 * Builds signed feed data for tests: a fresh ECDSA P-256 key with its public text and key id,
 * signature files over a manifest's exact bytes, manifest JSON assembled by string concatenation,
 * and UTC timestamps relative to now. Key and signing failures are reported through EXPECT_TRUE,
 * which fails the test while still returning a key or a file.
 */
#include "support/feed_signer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>

#include "feed/feed_signature.h"
#include "platform/text.h"

namespace kst::testing {

TestFeedKey TestFeedKey::generate() {
  TestFeedKey key;
  std::wstring error;
  EXPECT_TRUE(platform::generate_ecdsa_p256_key_pair(key.pair, error)) << platform::wide_to_utf8(error);
  key.public_text = write_feed_public_key(key.pair.public_key);
  key.id = feed_key_id(key.pair.public_key);
  return key;
}

std::string TestFeedKey::signature_file(const std::string& manifest) const {
  FeedSignatureFile file;
  file.key_id = id;
  std::wstring error;
  EXPECT_TRUE(platform::sign_ecdsa_p256_sha256(pair, manifest, file.signature, error))
      << platform::wide_to_utf8(error);
  return write_feed_signature_file(file);
}

std::string signed_feed_manifest(std::uint64_t sequence, const std::string& expires,
                                 const std::string& version, const std::vector<std::string>* keys) {
  // Values are inserted without escaping, so expires, version and keys must not hold quotes or
  // backslashes if the result is to stay valid JSON.
  std::string text = "{\"sequence\": " + std::to_string(sequence) + ", \"expires\": \"" + expires + "\"";
  if (keys != nullptr) {
    text += ", \"keys\": [";
    for (std::size_t i = 0; i < keys->size(); ++i) {
      // For keys {"a", "b"} this produces ["a", "b"].
      text += (i == 0 ? "\"" : ", \"") + (*keys)[i] + "\"";
    }
    text += "]";
  }
  text += ", \"releases\": [{\"version\": \"" + version +
          "\", \"url\": \"files/editor.zip\", \"sha256\": \"" + std::string(64, 'a') + "\"}]}";
  return text;
}

std::string rfc3339_from_now(std::int64_t offset_seconds) {
  const std::time_t when = std::time(nullptr) + static_cast<std::time_t>(offset_seconds);
  std::tm parts{};
#ifdef _WIN32
  gmtime_s(&parts, &when);
#else
  gmtime_r(&when, &parts);
#endif
  char text[32];
  // strftime returns 0 when the text does not fit; a four-digit year gives 20 characters, well
  // within 32.
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return std::string(text, length);
}

}  // namespace kst::testing
