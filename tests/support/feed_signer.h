#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/signature.h"

// A feed owner's key for tests: a fresh key pair whose public text and id
// the Hub would be given, and the signature files it writes.
namespace kst::testing {

struct TestFeedKey {
  platform::EcdsaP256KeyPair pair;
  std::string public_text;  // "kestrune-ecdsa-p256:..."
  std::string id;

  // A new key; fails the calling test when none can be made.
  static TestFeedKey generate();

  // The signature file of manifest's exact bytes.
  std::string signature_file(const std::string& manifest) const;
};

// A manifest with one official release and the members a signed feed
// carries; keys go into "keys" when given.
std::string signed_feed_manifest(std::uint64_t sequence, const std::string& expires,
                                 const std::string& version = "4.3-stable",
                                 const std::vector<std::string>* keys = nullptr);

// An RFC 3339 time offset_seconds from now.
std::string rfc3339_from_now(std::int64_t offset_seconds);

}  // namespace kst::testing
