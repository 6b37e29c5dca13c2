/*
 * Checks how FeedOrigin::fetch gets a release feed from a shared test server. A manifest signed
 * with a configured key is accepted, and the trust store then records that the origin was signed
 * and the highest sequence seen. After that, a later unsigned or older manifest is refused.
 * Mirrors may supply a signed manifest when the primary fails, but never an unsigned one.
 * ServedOrigin gives each origin a folder of its own on the server.
 */
#include "hub/feed_origin.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "feed/feed_trust.h"
#include "platform/text.h"
#include "support/feed_signer.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace kst {
namespace {

using testing::rfc3339_from_now;
using testing::signed_feed_manifest;
using testing::TestFeedKey;
using testing::TestServer;

std::string utf8(const std::wstring& text) { return platform::wide_to_utf8(text); }

// Turns a generated key's public text into a FeedPublicKey; a failed read fails the test and
// returns a default key.
FeedPublicKey public_key_of(const TestFeedKey& key) {
  FeedPublicKey read;
  std::wstring reason;
  EXPECT_TRUE(read_feed_public_key(key.public_text, read, reason));
  return read;
}

// A feed origin on the test server: its manifest and signature are
// published under a folder of this test's own.
class ServedOrigin {
 public:
  explicit ServedOrigin(const std::wstring& name)
      // The server's files outlive a run: a number of this run's own keeps
      // what an earlier run published out of sight.
      : folder_(testing::unique_test_file_name(L"-" + name + L"-" + std::to_wstring(std::random_device()()))),
        address_(TestServer::shared().http_origin() + L"/files/" + folder_) {}

  const std::wstring& address() const { return address_; }

  // The manifest goes to api/hub/releases under the folder, with the signature beside it as
  // releases.sig. An empty signature publishes no .sig file.
  void serve(const std::string& manifest, const std::string& signature) const {
    EXPECT_TRUE(TestServer::shared().publish(folder_ + L"/api/hub/releases", manifest));
    if (!signature.empty()) {
      EXPECT_TRUE(TestServer::shared().publish(folder_ + L"/api/hub/releases.sig", signature));
    }
  }

 private:
  std::wstring folder_;
  std::wstring address_;
};

class FeedOriginTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(TestServer::shared().running()) << "run this suite through ctest"; }

  FeedOrigin origin_for(const ServedOrigin& served, std::vector<FeedPublicKey> keys = {}) const {
    FeedOrigin origin;
    origin.api_base_url = served.address();
    origin.configured_keys = std::move(keys);
    // Every origin built here shares the trust file under settings, so what one fetch records is
    // read by the next in the same test.
    origin.trust = FeedTrustStore(settings.path());
    return origin;
  }

  struct Fetched {
    bool ok = false;
    ReleaseChannels feed;
    std::wstring error;
    std::wstring reason;
  };
  static Fetched fetch(const FeedOrigin& origin) {
    Fetched fetched;
    // Gathers fetch's result, the feed, the error and the reason in one value so a failing
    // assertion can print the error and reason.
    fetched.ok = origin.fetch(fetched.feed, fetched.error, nullptr, &fetched.reason);
    return fetched;
  }

  testing::TempDir settings;
  TestFeedKey owner = TestFeedKey::generate();
  std::string expires = rfc3339_from_now(3600);
};

TEST_F(FeedOriginTest, ASignedFeedIsBelievedAndItsOriginStaysSignedAndOnlyMovesForward) {
  const ServedOrigin served(L"signed");
  const std::string manifest = signed_feed_manifest(5, expires);
  served.serve(manifest, owner.signature_file(manifest));
  const Fetched first = fetch(origin_for(served, {public_key_of(owner)}));
  ASSERT_TRUE(first.ok) << utf8(first.error + L" " + first.reason);
  EXPECT_EQ(first.feed.signing_key_id, owner.id);
  ASSERT_EQ(first.feed.releases.size(), 1U);
  // The release URL is expected under the serving origin's api/hub path.
  EXPECT_EQ(first.feed.releases[0].url, served.address() + L"/api/hub/files/editor.zip");

  FeedTrustRecord record;
  std::wstring error;
  // The record is read through a freshly built origin, so it must come from the settings file
  // rather than from the FeedOrigin that fetched.
  ASSERT_TRUE(origin_for(served).trust.read(served.address(), record, error));
  EXPECT_TRUE(record.signed_seen);
  EXPECT_EQ(record.highest_sequence, 5U);

  // With the key no longer configured, an unsigned manifest is a downgrade.
  served.serve("{\"releases\": [{\"version\": \"9.9-stable\", \"url\": \"evil.zip\"}]}", "");
  Fetched later = fetch(origin_for(served));
  EXPECT_FALSE(later.ok);
  EXPECT_EQ(later.error, manifest_signature_problem_text());
  // A refused manifest leaves the output feed empty, so none of its releases reach the caller.
  EXPECT_TRUE(later.feed.releases.empty());

  // An older manifest, correctly signed, is a replay.
  const std::string older = signed_feed_manifest(4, expires);
  served.serve(older, owner.signature_file(older));
  later = fetch(origin_for(served, {public_key_of(owner)}));
  EXPECT_FALSE(later.ok);
  EXPECT_EQ(later.error, feed_too_old_text());
  EXPECT_NE(later.reason.find(L"releases"), std::wstring::npos) << utf8(later.reason);
}

TEST_F(FeedOriginTest, AnyMirrorMayServeTheSignedManifestAndAStaleOrForgedOneIsPassedOver) {
  const ServedOrigin primary(L"primary");  // serves nothing: down
  const ServedOrigin forged(L"forged");    // another manifest's bytes under the signature
  const ServedOrigin good(L"good");
  // forged serves a different manifest with the same sequence under this manifest's signature, so
  // its bytes do not match the signature.
  const std::string manifest = signed_feed_manifest(3, expires, "4.4-stable");
  forged.serve(signed_feed_manifest(3, expires, "6.6-stable"), owner.signature_file(manifest));
  good.serve(manifest, owner.signature_file(manifest));
  FeedOrigin origin = origin_for(primary, {public_key_of(owner)});
  origin.mirrors = {forged.address(), good.address()};
  const Fetched fetched = fetch(origin);
  ASSERT_TRUE(fetched.ok) << utf8(fetched.error + L" " + fetched.reason);
  ASSERT_EQ(fetched.feed.releases.size(), 1U);
  const ReleaseInfo& release = fetched.feed.releases[0];
  EXPECT_EQ(release.version, L"4.4-stable");
  // The release comes from the good mirror, and the remaining origins, in configured order, become
  // its mirror_urls.
  EXPECT_EQ(release.url, good.address() + L"/api/hub/files/editor.zip");
  EXPECT_EQ(release.mirror_urls,
            (std::vector<std::wstring>{primary.address() + L"/api/hub/files/editor.zip",
                                       forged.address() + L"/api/hub/files/editor.zip"}));

  // With every origin failing, the primary's failure is told.
  origin.mirrors = {forged.address()};
  const Fetched refused = fetch(origin);
  EXPECT_FALSE(refused.ok);
  // The 404 comes from primary, which publishes nothing, while forged's failure shows only in the
  // reason.
  EXPECT_EQ(refused.error, L"Releases API returned HTTP 404.");
  EXPECT_NE(refused.reason.find(L"The mirror failed too."), std::wstring::npos) << utf8(refused.reason);
}

TEST_F(FeedOriginTest, AnUnsignedFeedComesFromTheOriginAloneAndSaysSo) {
  const ServedOrigin primary(L"unsigned-primary");
  const ServedOrigin mirror(L"unsigned-mirror");
  mirror.serve("{\"releases\": [{\"version\": \"6.6-stable\", \"url\": \"x.zip\"}]}", "");
  FeedOrigin origin = origin_for(primary);
  origin.mirrors = {mirror.address()};
  EXPECT_FALSE(fetch(origin).ok);  // a mirror cannot speak for an unsigned origin
  primary.serve("{\"releases\": [{\"version\": \"4.3-stable\", \"url\": \"x.zip\"}]}", "");
  const Fetched fetched = fetch(origin);
  ASSERT_TRUE(fetched.ok);
  EXPECT_TRUE(fetched.feed.signing_key_id.empty());
  // The manifest's relative x.zip resolves against each origin's api/hub path, here the mirror's.
  EXPECT_EQ(fetched.feed.releases[0].mirror_urls,
            std::vector<std::wstring>{mirror.address() + L"/api/hub/x.zip"});
}

TEST_F(FeedOriginTest, ATrustFileThatCannotBeReadStopsTheFetchAndIsKept) {
  const ServedOrigin served(L"damaged-trust");
  served.serve("{\"releases\": []}", "");
  // The JSON is cut off mid-value, so the trust file cannot be parsed.
  const std::string damaged = "{\"origins\": [{\"origin\": \"x\", \"signed\": tru";
  ASSERT_TRUE(testing::write_file(settings / L"feed-trust.json", damaged));
  const Fetched fetched = fetch(origin_for(served));
  EXPECT_FALSE(fetched.ok);
  EXPECT_NE(fetched.error.find(L"feed-trust.json"), std::wstring::npos) << utf8(fetched.error);
  std::wstring error;
  EXPECT_FALSE(origin_for(served).trust.update(
      served.address(), [](FeedTrustRecord& record) { record.signed_seen = true; }, error));
  // The refused update leaves the unreadable file exactly as it was instead of replacing it with a
  // fresh one.
  EXPECT_EQ(testing::read_file(settings / L"feed-trust.json"), damaged);
}

TEST(FeedTrustStore, KeepsEachOriginsRecordUnderOneName) {
  // Each pair is an origin as given and the key feed_origin_key must make from it. The scheme and
  // host are lowered and the path's case is kept. A trailing slash and any user info up to the
  // last @ are dropped.
  const std::pair<const wchar_t*, const wchar_t*> names[] = {
      {L"https://Feeds.Studio.test/Hub/", L"https://feeds.studio.test/Hub"},
      {L"https://me:p@ss@feeds.studio.test/Hub", L"https://feeds.studio.test/Hub"},
      {L"HTTP://127.0.0.1:8080", L"http://127.0.0.1:8080"},
      // Read again, a name stays itself.
      {L"http://127.0.0.1:8080@/", L"http://"},
      {L"http://", L"http://"},
  };
  for (const auto& [given, key] : names) {
    EXPECT_EQ(feed_origin_key(given), key) << utf8(given);
  }
  testing::TempDir folder;
  const FeedTrustStore store(folder.path());
  std::wstring error;
  ASSERT_TRUE(store.update(
      L"https://me:pw@Feeds.Studio.test/Hub/",
      [](FeedTrustRecord& record) {
        record.trusted_keys = {"k1"};
        record.signed_seen = true;
        // The largest 64-bit unsigned value must survive the round trip through the file.
        record.highest_sequence = 18446744073709551615ULL;
      },
      error))
      << utf8(error);
  ASSERT_TRUE(store.update(
      L"http://other.test", [](FeedTrustRecord& record) { record.manifest_keys = {"k2"}; }, error));
  FeedTrustRecord record;
  // The record is read back under the normalized key, without the user info, capitals or trailing
  // slash given at update.
  ASSERT_TRUE(store.read(L"https://feeds.studio.test/Hub", record, error));
  EXPECT_EQ(record.trusted_keys, std::vector<std::string>{"k1"});
  EXPECT_TRUE(record.signed_seen);
  EXPECT_EQ(record.highest_sequence, 18446744073709551615ULL);
  ASSERT_TRUE(store.read(L"http://other.test/", record, error));
  EXPECT_EQ(record.manifest_keys, std::vector<std::string>{"k2"});
  // Fields the second update never set read back as defaults.
  EXPECT_FALSE(record.signed_seen);
  // The credentials in the first origin's address are not written to the file.
  EXPECT_EQ(testing::read_file(store.path()).find("pw"), std::string::npos);
}

}  // namespace
}  // namespace kst
