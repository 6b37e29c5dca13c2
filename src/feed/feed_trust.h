#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/feed_signature.h"
#include "feed/manifest_security.h"

// Whether a fetched manifest may be believed, decided from its bytes, its
// signature file and what the Hub remembers of the feed's origin; nothing
// here reads the disk or the network.
//
// An origin for which no key is trusted and that never served a signed
// manifest is read as it always was. Otherwise the manifest must be signed
// by a trusted key, carry a "sequence" no lower than the highest accepted
// from the origin and an "expires" not yet passed; once accepted, the
// origin stays signed, and the keys it names sign its successors.
namespace kst {

// What the Hub keeps per origin, between runs.
struct FeedTrustRecord {
  std::vector<std::string> trusted_keys;   // given by the user: "feed trust KEY"
  std::vector<std::string> manifest_keys;  // named by the last accepted manifest's "keys"
  bool signed_seen = false;                // a signed manifest was accepted
  std::uint64_t highest_sequence = 0;      // of the accepted signed manifests

  bool operator==(const FeedTrustRecord&) const = default;
};

// The clock may be this far behind the feed's owner's.
inline constexpr std::int64_t kFeedExpiryGraceSeconds = std::int64_t{5} * 60;

struct FeedTrustDecision {
  bool accepted = false;
  std::string key_id;      // the key that signed it; empty for an unsigned feed
  std::wstring problem;    // for the user, when refused
  std::wstring reason;     // the precise cause, when refused (shown as the detail)
  FeedTrustRecord record;  // the origin's record after an accepted manifest
};

struct FeedTrustInput {
  std::string_view manifest;
  // The signature file's bytes; nothing when it could not be fetched.
  std::optional<std::string_view> signature_file;
  // The keys trusted for the origin by the build and the environment.
  std::vector<FeedPublicKey> configured_keys;
  FeedTrustRecord record;
  std::int64_t now = 0;  // seconds since the epoch, UTC
  // Worked out beforehand, side by side with reading the releases (see
  // check_feed_signature); when missing they are worked out from manifest.
  std::optional<ManifestSignatureCheck> signature_check;
  std::optional<ManifestSecurityFields> fields;
};

// Whether the origin's manifests need a signature at all: a key is trusted
// for it, or it served a signed one before. An unsigned feed needs no
// signature request.
bool feed_needs_signature(const std::vector<FeedPublicKey>& configured_keys, const FeedTrustRecord& record);

FeedTrustDecision judge_feed_manifest(const FeedTrustInput& input);

// The signature check alone: the manifest and its signature file against
// every key trusted for the origin (configured, given by the user, handed
// on). Not ok when no key is trusted or there is no signature file.
ManifestSignatureCheck check_feed_signature(const FeedTrustInput& input);

// The public keys of texts that can be read; the others are skipped.
std::vector<FeedPublicKey> read_feed_public_keys(const std::vector<std::string>& texts);

// Comma-separated key texts (KESTRUNE_RELEASES_KEY, the build's list):
// blanks around each are dropped. Texts that are not keys are left in
// rejected for the caller to report.
std::vector<FeedPublicKey> read_key_list(std::string_view list, std::vector<std::string>* rejected = nullptr);

// How a feed's listing names its signer: "signed by key 0123456789abcdef",
// or "unsigned feed".
std::wstring feed_signer_text(const std::string& signing_key_id);

// The texts users see.
std::wstring feed_too_old_text();
std::wstring feed_expired_text(std::int64_t expires);
std::wstring feed_unbounded_text();

}  // namespace kst
