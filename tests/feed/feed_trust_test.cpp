/*
 * Tests judge_feed_manifest, which decides whether a fetched manifest is trusted. It weighs the
 * signature file, the configured keys, the record kept for the origin and the current time, and
 * returns an updated record for the next fetch. The cases show forged signatures, replayed
 * sequences, expiry past a small grace, unbounded feeds and downgrades to unsigned each refused.
 * Further tests cover key lists, RFC 3339 times and the manifest's security members.
 */
#include "feed/feed_trust.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/manifest_security.h"
#include "platform/text.h"
#include "support/feed_signer.h"

namespace kst {
namespace {

using testing::signed_feed_manifest;
using testing::TestFeedKey;

// 2027-01-01T00:00:00Z
constexpr std::int64_t kNewYear = 1798761600;

// Reads the key's text back, so the id and point come from the reader as configuration would give
// them.
FeedPublicKey public_key_of(const TestFeedKey& key) {
  FeedPublicKey read;
  std::wstring reason;
  EXPECT_TRUE(read_feed_public_key(key.public_text, read, reason));
  return read;
}

// A new fixture is built for each test, so owner and stranger are fresh key pairs each time.
class FeedTrustTest : public ::testing::Test {
 protected:
  // A manifest signed by owner, judged with owner's key trusted by the
  // environment and the record given.
  FeedTrustDecision judge(const std::string& manifest, const std::string& signature,
                          const FeedTrustRecord& record = {}, std::int64_t now = kNewYear) const {
    FeedTrustInput input;
    input.manifest = manifest;
    input.signature_file = signature;
    input.configured_keys = {public_key_of(owner)};
    input.record = record;
    input.now = now;
    return judge_feed_manifest(input);
  }

  TestFeedKey owner = TestFeedKey::generate();
  TestFeedKey stranger = TestFeedKey::generate();
  // Sequence 7 with an expiry after kNewYear, the now that judge uses by default.
  std::string manifest = signed_feed_manifest(7, "2027-01-31T00:00:00Z");
};

// The returned record marks the origin as signed and keeps the sequence that later fetches are
// judged against.
TEST_F(FeedTrustTest, ASignedManifestIsAcceptedAndTheOriginRemembered) {
  const FeedTrustDecision decision = judge(manifest, owner.signature_file(manifest));
  ASSERT_TRUE(decision.accepted) << platform::wide_to_utf8(decision.reason);
  EXPECT_EQ(decision.key_id, owner.id);
  EXPECT_TRUE(decision.record.signed_seen);
  EXPECT_EQ(decision.record.highest_sequence, 7U);
  EXPECT_EQ(feed_signer_text(decision.key_id), L"signed by key " + platform::utf8_to_wide(owner.id));
}

// seen stands for an origin last accepted at sequence 7. Each case changes one thing: a version
// byte, the signer, the file, the signed manifest, a sequence of 6, an expiry 600 seconds before
// now, or no sequence and no expiry. The signature faults share one problem text, while the others
// have their own.
TEST_F(FeedTrustTest, EveryForgeryAndStaleFeedIsRefusedWithItsText) {
  const std::string tampered = [&] {
    std::string bytes = manifest;
    bytes[bytes.find("4.3-stable")] = '5';
    return bytes;
  }();
  const std::string signature = owner.signature_file(manifest);
  const std::string other_manifest = signed_feed_manifest(8, "2027-01-31T00:00:00Z", "4.4-stable");
  const std::string old = signed_feed_manifest(6, "2027-01-31T00:00:00Z");
  const std::string expired = signed_feed_manifest(9, "2026-12-31T23:50:00Z");
  const std::string unbounded = "{\"releases\": []}";
  FeedTrustRecord seen;
  seen.signed_seen = true;
  seen.highest_sequence = 7;
  const std::wstring invalid = manifest_signature_problem_text();
  struct Case {
    const char* what;
    std::string manifest;
    std::string signature;
    std::wstring problem;
  };
  const Case cases[] = {
      {"one byte changed", tampered, signature, invalid},
      {"signed by a key nobody trusts", manifest, stranger.signature_file(manifest), invalid},
      {"signature file empty", manifest, "", invalid},
      {"signature file cut short", manifest, signature.substr(0, signature.size() / 2), invalid},
      {"another manifest's signature", manifest, owner.signature_file(other_manifest), invalid},
      {"an older sequence replayed", old, owner.signature_file(old), feed_too_old_text()},
      {"expired beyond the grace", expired, owner.signature_file(expired), feed_expired_text(kNewYear - 600)},
      {"no sequence or expiry", unbounded, owner.signature_file(unbounded), feed_unbounded_text()},
  };
  for (const Case& c : cases) {
    const FeedTrustDecision decision = judge(c.manifest, c.signature, seen);
    EXPECT_FALSE(decision.accepted) << c.what;
    EXPECT_EQ(decision.problem, c.problem) << c.what;
    EXPECT_FALSE(decision.reason.empty()) << c.what;
  }
  EXPECT_EQ(feed_expired_text(kNewYear - 600), L"The releases feed expired on 2026-12-31 23:50 UTC.");
}

// The sequence only has to be no lower than the highest seen, so a refetch at 7 passes. An expiry
// 240 seconds before now passes, while 600 seconds fails above, so the grace lies between the two.
TEST_F(FeedTrustTest, TheSameSequenceAndAFewMinutesOfClockSkewPass) {
  FeedTrustRecord seen;
  seen.signed_seen = true;
  seen.highest_sequence = 7;
  EXPECT_TRUE(judge(manifest, owner.signature_file(manifest), seen).accepted);
  const std::string just_expired = signed_feed_manifest(7, "2026-12-31T23:56:00Z");
  EXPECT_TRUE(judge(just_expired, owner.signature_file(just_expired), seen).accepted);
}

// With no keys, no signature file and an empty record, the feed passes unsigned with an empty key
// id. Once the record says the origin was signed, a signature is needed even with no keys
// configured. A configured key with no signature file is also refused.
TEST_F(FeedTrustTest, AnUnsignedFeedPassesOnlyWhereNoKeyIsTrustedAndNoneWasSigned) {
  FeedTrustInput input;
  input.manifest = "{\"releases\": []}";
  input.now = kNewYear;
  const FeedTrustDecision unsigned_feed = judge_feed_manifest(input);
  EXPECT_TRUE(unsigned_feed.accepted);
  EXPECT_TRUE(unsigned_feed.key_id.empty());
  EXPECT_EQ(feed_signer_text(unsigned_feed.key_id), L"unsigned feed");
  EXPECT_FALSE(feed_needs_signature({}, input.record));

  // A downgrade: the origin was signed before, and no key is configured now.
  input.record.signed_seen = true;
  EXPECT_TRUE(feed_needs_signature({}, input.record));
  EXPECT_FALSE(judge_feed_manifest(input).accepted);
  // Or a key is trusted and the signature file could not be fetched.
  input.record = {};
  input.configured_keys = {public_key_of(owner)};
  const FeedTrustDecision stripped = judge_feed_manifest(input);
  EXPECT_FALSE(stripped.accepted);
  EXPECT_EQ(stripped.problem, manifest_signature_problem_text());
}

// The accepted manifest's keys are stored in the record and trusted on the next fetch even with no
// configured keys. A later manifest that names no keys keeps the stored list.
TEST_F(FeedTrustTest, AManifestHandsTrustOnToTheKeysItNames) {
  TestFeedKey next = TestFeedKey::generate();
  const std::vector<std::string> keys{next.public_text};
  const std::string rotating = signed_feed_manifest(8, "2027-01-31T00:00:00Z", "4.3-stable", &keys);
  const FeedTrustDecision first = judge(rotating, owner.signature_file(rotating));
  ASSERT_TRUE(first.accepted);
  EXPECT_EQ(first.record.manifest_keys, keys);

  // The successor is signed by the new key only, which no configuration names.
  const std::string successor = signed_feed_manifest(9, "2027-01-31T00:00:00Z");
  FeedTrustInput input;
  input.manifest = successor;
  const std::string signature = next.signature_file(successor);
  input.signature_file = signature;
  input.record = first.record;
  input.now = kNewYear;
  const FeedTrustDecision second = judge_feed_manifest(input);
  ASSERT_TRUE(second.accepted) << platform::wide_to_utf8(second.reason);
  EXPECT_EQ(second.key_id, next.id);
  // It named no keys: the handed-on ones stay.
  EXPECT_EQ(second.record.manifest_keys, keys);
  // Without that record the new key is a stranger.
  input.record = {};
  input.configured_keys = {public_key_of(owner)};
  EXPECT_FALSE(judge_feed_manifest(input).accepted);
}

// Entries are trimmed, empty ones are skipped without being reported, unreadable ones go to
// rejected, and the repeated key a is kept once, in first-seen order.
TEST(FeedKeyList, ReadsCommaSeparatedKeysAndReportsTheRest) {
  const TestFeedKey a = TestFeedKey::generate();
  const TestFeedKey b = TestFeedKey::generate();
  std::vector<std::string> rejected;
  const std::vector<FeedPublicKey> keys =
      read_key_list(" " + a.public_text + " ,,not-a-key," + b.public_text + "," + a.public_text, &rejected);
  ASSERT_EQ(keys.size(), 2U);
  EXPECT_EQ(keys[0].id, a.id);
  EXPECT_EQ(keys[1].id, b.id);
  EXPECT_EQ(rejected, std::vector<std::string>{"not-a-key"});
}

TEST(ManifestSecurityFields, RfcThreeThreeThreeNineTimes) {
  const std::pair<const char*, std::int64_t> good[] = {
      {"2027-01-01T00:00:00Z", kNewYear},
      {"2027-01-01t00:00:00z", kNewYear},
      {"2027-01-01 00:00:00Z", kNewYear},
      {"2027-01-01T01:30:00.250+01:30", kNewYear},
      {"2026-12-31T19:00:00-05:00", kNewYear},
      {"2024-02-29T12:00:00Z", 1709208000},
      {"1970-01-01T00:00:00Z", 0},
  };
  for (const auto& [text, seconds] : good) {
    EXPECT_EQ(parse_rfc3339_time(text), std::optional<std::int64_t>(seconds)) << text;
  }
  for (const char* bad : {"", "2027-01-01", "2027-01-01T00:00:00", "2027-13-01T00:00:00Z",
                          "2025-02-29T00:00:00Z", "2027-01-01T24:00:00Z", "2027-01-01T00:00:00.Z",
                          "2027-01-01T00:00:00+0100", "2027-01-01T00:00:00Zjunk", "+027-01-01T00:00:00Z"}) {
    EXPECT_FALSE(parse_rfc3339_time(bad).has_value()) << bad;
  }
  // Seconds are dropped, and the minute is written with a space and a UTC suffix.
  EXPECT_EQ(format_utc_minute(1709208000), L"2024-02-29 12:00 UTC");
}

// A leading BOM is skipped, sequence reaches the unsigned 64-bit maximum, and an empty keys array
// still counts as naming keys. A negative, fractional, overflowing or quoted sequence, a bad
// expires and keys that are not an array of strings each give a problem.
TEST(ManifestSecurityFields, ReadsTheMembersAndSaysWhatIsWrong) {
  const ManifestSecurityFields good = read_manifest_security_fields(
      "\xEF\xBB\xBF{\"sequence\": 18446744073709551615, \"expires\": \"2027-01-01T00:00:00Z\", \"keys\": "
      "[]}");
  EXPECT_EQ(good.sequence, std::optional<std::uint64_t>(18446744073709551615ULL));
  EXPECT_EQ(good.expires, std::optional<std::int64_t>(kNewYear));
  EXPECT_TRUE(good.names_keys);
  EXPECT_TRUE(good.problem.empty());
  for (const char* bad : {"{\"sequence\": -1}", "{\"sequence\": 1.5}", "{\"sequence\": 18446744073709551616}",
                          "{\"sequence\": \"7\"}", "{\"expires\": 5}", "{\"expires\": \"tomorrow\"}",
                          "{\"keys\": \"k\"}", "{\"keys\": [1]}"}) {
    EXPECT_FALSE(read_manifest_security_fields(bad).problem.empty()) << bad;
  }
  // An object that lacks the three members and its closing brace yields none of them.
  const ManifestSecurityFields none = read_manifest_security_fields("{\"releases\": [] ");
  EXPECT_FALSE(none.sequence || none.expires || none.names_keys);
}

}  // namespace
}  // namespace kst
