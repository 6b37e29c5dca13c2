// kestrune-hub feed trust / untrust and the releases listing of a signed
// feed, as a user runs them: the real program against the test server.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/text.h"
#include "support/feed_signer.h"
#include "support/hub_program.h"
#include "support/scoped_environment.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace kst::testing {
namespace {

// Runs kestrune-hub feed trust and untrust and the releases listing against a manifest and its
// signature published on the shared test server. The test points APPDATA at a temporary folder,
// unsets the trusted-keys and mirrors variables, and sets KESTRUNE_RELEASES_API to the published
// folder. It then runs the commands in order, since each trust or untrust changes what the next
// releases run accepts.
bool contains(const std::string& text, std::wstring_view part) {
  return text.find(platform::wide_to_utf8(part)) != std::string::npos;
}

TEST(FeedTrustCommandsTest, ATrustedKeyMakesTheFeedSignedAndTheOriginStaysSigned) {
  ASSERT_TRUE(TestServer::shared().running());
  const TempDir temp;
  const ScopedEnvironmentVariable app_data(L"APPDATA", temp / L"AppData");
  const ScopedEnvironmentVariable no_keys(L"KESTRUNE_RELEASES_KEY", std::nullopt);
  const ScopedEnvironmentVariable no_mirrors(L"KESTRUNE_RELEASES_MIRRORS", std::nullopt);
  const TestFeedKey owner = TestFeedKey::generate();
  // A random suffix keeps this run's published files apart from other runs on the shared server.
  const std::wstring folder = unique_test_file_name(L"-" + std::to_wstring(std::random_device()()));
  const std::string manifest = signed_feed_manifest(12, rfc3339_from_now(3600));
  ASSERT_TRUE(TestServer::shared().publish(folder + L"/api/hub/releases", manifest));
  ASSERT_TRUE(
      TestServer::shared().publish(folder + L"/api/hub/releases.sig", owner.signature_file(manifest)));
  const std::wstring origin = TestServer::shared().http_origin() + L"/files/" + folder;
  const ScopedEnvironmentVariable feed(L"KESTRUNE_RELEASES_API", origin);
  const std::wstring id = platform::utf8_to_wide(owner.id);

  // Before any key is trusted, the listing still succeeds, with signed_by null.
  ProgramRun run = run_program({L"releases", L"--json"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"\"signed_by\": null")) << run.output;

  run = run_program({L"feed", L"trust", platform::utf8_to_wide(owner.public_text)});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Key " + id + L" is trusted")) << run.output;
  run = run_program({L"releases"});
  EXPECT_EQ(0, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"Releases from " + origin + L" (signed by key " + id + L")\n"))
      << run.output;
  run = run_program({L"releases", L"--json"});
  EXPECT_TRUE(contains(run.output, L"\"signed_by\": \"" + id + L"\"")) << run.output;

  run = run_program({L"feed", L"untrust", id});
  EXPECT_EQ(0, run.exit_code) << run.output;
  // No key is trusted now, and the origin's feed was signed: nothing is listed.
  run = run_program({L"releases"});
  EXPECT_EQ(1, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"The releases feed's signature is missing or invalid.")) << run.output;
  EXPECT_FALSE(contains(run.output, L"4.3-stable")) << run.output;

  // Untrusting a key that is no longer trusted fails with 1, as does trusting text that has the
  // key prefix but no valid key.
  run = run_program({L"feed", L"untrust", id});
  EXPECT_EQ(1, run.exit_code) << run.output;
  run = run_program({L"feed", L"trust", L"kestrune-ecdsa-p256:AAAA"});
  EXPECT_EQ(1, run.exit_code) << run.output;
  EXPECT_TRUE(contains(run.output, L"not a feed's public key")) << run.output;
}

}  // namespace
}  // namespace kst::testing
