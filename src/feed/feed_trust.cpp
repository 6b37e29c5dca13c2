/*
 * Decides whether a fetched manifest is accepted and what trust record to keep afterwards.
 * judge_feed_manifest accepts an unsigned feed only while no key is configured or recorded and no
 * signed feed has been seen. Otherwise it checks the signature through check_feed_signature, then
 * the manifest's sequence, expiry and named keys, and returns an updated record. Trusted keys are
 * gathered from configuration, from the record's trusted keys and from the keys the last signed
 * manifest named, with duplicates removed by point.
 */
#include "feed/feed_trust.h"

#include <algorithm>

#include "feed/manifest_security.h"
#include "platform/text.h"

namespace kst {

namespace {

FeedTrustDecision refuse(std::wstring problem, std::wstring reason) {
  FeedTrustDecision decision;
  decision.problem = std::move(problem);
  decision.reason = std::move(reason);
  return decision;
}

// Duplicates are judged by point, not by id, since two keys may share an id.
void add_unique(std::vector<FeedPublicKey>& keys, const FeedPublicKey& key) {
  const bool known = std::any_of(keys.begin(), keys.end(),
                                 [&key](const FeedPublicKey& have) { return have.point == key.point; });
  if (!known) {
    keys.push_back(key);
  }
}

std::vector<FeedPublicKey> trusted_keys(const FeedTrustInput& input) {
  std::vector<FeedPublicKey> keys = input.configured_keys;
  // Record texts that do not read as keys are dropped without a reason by read_feed_public_keys.
  for (const FeedPublicKey& key : read_feed_public_keys(input.record.trusted_keys)) {
    add_unique(keys, key);
  }
  for (const FeedPublicKey& key : read_feed_public_keys(input.record.manifest_keys)) {
    add_unique(keys, key);
  }
  return keys;
}

std::string_view trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) {
    text.remove_prefix(1);
  }
  while (!text.empty() && blank(text.back())) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

std::wstring feed_signer_text(const std::string& signing_key_id) {
  return signing_key_id.empty() ? std::wstring(L"unsigned feed")
                                : L"signed by key " + platform::utf8_to_wide(signing_key_id);
}

std::wstring feed_too_old_text() { return L"The releases feed is older than one already seen."; }

std::wstring feed_expired_text(std::int64_t expires) {
  return L"The releases feed expired on " + format_utc_minute(expires) + L".";
}

std::wstring feed_unbounded_text() {
  return L"The signed releases feed has no sequence number or expiry date.";
}

// Once a signed feed has been seen, signed_seen keeps every later manifest needing a signature,
// even after all keys are removed.
bool feed_needs_signature(const std::vector<FeedPublicKey>& configured_keys, const FeedTrustRecord& record) {
  return !configured_keys.empty() || !record.trusted_keys.empty() || !record.manifest_keys.empty() ||
         record.signed_seen;
}

FeedTrustDecision judge_feed_manifest(const FeedTrustInput& input) {
  if (!feed_needs_signature(input.configured_keys, input.record)) {
    // The unsigned path returns the record unchanged and sets no key_id.
    FeedTrustDecision decision;
    decision.accepted = true;
    decision.record = input.record;
    return decision;
  }
  // A check or fields already given in input are used instead of being computed.
  const ManifestSignatureCheck check =
      input.signature_check ? *input.signature_check : check_feed_signature(input);
  if (!check.ok) {
    return refuse(check.problem, check.reason);
  }
  // Only signed bytes are read from here on.
  const ManifestSecurityFields fields =
      input.fields ? *input.fields : read_manifest_security_fields(input.manifest);
  if (!fields.problem.empty()) {
    return refuse(feed_unbounded_text(), fields.problem);
  }
  if (!fields.sequence || !fields.expires) {
    return refuse(feed_unbounded_text(), L"a signed feed must carry \"sequence\" and \"expires\".");
  }
  // An equal sequence is accepted, so the same manifest fetched again still passes.
  if (*fields.sequence < input.record.highest_sequence) {
    return refuse(feed_too_old_text(), L"its sequence is " + std::to_wstring(*fields.sequence) + L"; " +
                                           std::to_wstring(input.record.highest_sequence) +
                                           L" was accepted before.");
  }
  // Expiry allows kFeedExpiryGraceSeconds: with expires at E, now = E + grace is accepted and E +
  // grace + 1 is refused. The first test limits the subtraction to expiries already past.
  if (input.now > *fields.expires && input.now - *fields.expires > kFeedExpiryGraceSeconds) {
    return refuse(feed_expired_text(*fields.expires),
                  L"it is now " + format_utc_minute(input.now) + L"; its owner must sign it again.");
  }
  std::vector<std::string> named;
  // A single unreadable named key refuses the whole manifest; readable keys are stored in the form
  // write_feed_public_key gives.
  for (const std::string& text : fields.keys) {
    FeedPublicKey key;
    std::wstring why;
    if (!read_feed_public_key(text, key, why)) {
      return refuse(manifest_signature_problem_text(),
                    L"a key it names for its successors is not a key: " + why);
    }
    named.push_back(write_feed_public_key(key.point));
  }

  FeedTrustDecision decision;
  decision.accepted = true;
  decision.key_id = check.key_id;
  decision.record = input.record;
  decision.record.signed_seen = true;
  decision.record.highest_sequence = *fields.sequence;
  // Only a manifest that names keys replaces manifest_keys, possibly with an empty list; otherwise
  // the recorded list stands.
  if (fields.names_keys) {
    decision.record.manifest_keys = std::move(named);
  }
  return decision;
}

ManifestSignatureCheck check_feed_signature(const FeedTrustInput& input) {
  const std::vector<FeedPublicKey> keys = trusted_keys(input);
  ManifestSignatureCheck check;
  check.problem = manifest_signature_problem_text();
  // keys can be empty here when only signed_seen asks for a signature, or when every recorded text
  // failed to read.
  if (keys.empty()) {
    check.reason = L"this feed was signed before and no key to check it is trusted now.";
    return check;
  }
  if (!input.signature_file) {
    check.reason = L"the signature file could not be fetched.";
    return check;
  }
  return verify_manifest_signature(input.manifest, *input.signature_file, keys);
}

// Unreadable texts are skipped, and duplicate points are kept once.
std::vector<FeedPublicKey> read_feed_public_keys(const std::vector<std::string>& texts) {
  std::vector<FeedPublicKey> keys;
  for (const std::string& text : texts) {
    FeedPublicKey key;
    std::wstring ignored;
    if (read_feed_public_key(text, key, ignored)) {
      add_unique(keys, key);
    }
  }
  return keys;
}

// Example: " k1 ,, bad," gives k1, and adds "bad" to rejected when rejected is given; empty items
// such as the one between ",," are skipped.
std::vector<FeedPublicKey> read_key_list(std::string_view list, std::vector<std::string>* rejected) {
  std::vector<FeedPublicKey> keys;
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = trimmed(list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    if (item.empty()) {
      continue;
    }
    FeedPublicKey key;
    std::wstring ignored;
    if (read_feed_public_key(item, key, ignored)) {
      add_unique(keys, key);
    } else if (rejected != nullptr) {
      rejected->emplace_back(item);
    }
  }
  return keys;
}

}  // namespace kst
