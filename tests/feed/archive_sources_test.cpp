/*
 * Tests how archive addresses in a release feed are resolved and spread over mirrors.
 * resolve_url_reference reads one reference against the manifest's own address.
 * place_archive_sources uses it to set each release's url from the origin that served the feed,
 * and fills mirror_urls with the same path on the other origins.
 */
#include "feed/archive_sources.h"

#include <gtest/gtest.h>

namespace kst {
namespace {

// The base's last segment is dropped before a relative reference is joined, so a bare name
// replaces it. Each .. climbs one segment and stops at the host, a leading / keeps only scheme and
// host, and // keeps only the scheme. An empty reference gives an empty result, not the base.
TEST(ArchiveSources, ReferencesResolveAgainstTheManifestsAddress) {
  const std::wstring base = L"https://feeds.studio.test/kestrune/api/hub/releases";
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"editor.zip", L"https://feeds.studio.test/kestrune/api/hub/editor.zip"},
      {L"files/4.3/editor.zip?x=1", L"https://feeds.studio.test/kestrune/api/hub/files/4.3/editor.zip?x=1"},
      {L"../../files/editor.zip", L"https://feeds.studio.test/kestrune/files/editor.zip"},
      {L"../../../../../editor.zip", L"https://feeds.studio.test/editor.zip"},
      {L"./a/./b/../editor.zip", L"https://feeds.studio.test/kestrune/api/hub/a/editor.zip"},
      {L"/files/editor.zip", L"https://feeds.studio.test/files/editor.zip"},
      {L"//cdn.studio.test/editor.zip", L"https://cdn.studio.test/editor.zip"},
      {L"http://other.test/editor.zip", L"http://other.test/editor.zip"},
      {L"", L""},
  };
  for (const auto& [reference, expected] : cases) {
    EXPECT_EQ(resolve_url_reference(base, reference), expected) << reference;
  }
}

// As the expected urls show, the manifest sits at each origin plus the same api/hub/releases path.
// A relative archive on the serving mirror becomes that mirror's url, and its mirror_urls list the
// remaining origins in their given order, each keeping its own path prefix such as /k.
TEST(ArchiveSources, EachReleaseGetsTheSamePathOnEveryOtherOrigin) {
  const std::vector<std::wstring> origins{L"https://feeds.studio.test/kestrune", L"https://mirror-a.test",
                                          L"http://mirror-b.test/k"};
  ReleaseChannels feed;
  feed.releases = {{L"4.3", L"files/editor.zip", {}, L"", false, false},
                   {L"4.2", L"https://feeds.studio.test/kestrune/old/editor.zip", {}, L"", false, false},
                   {L"4.1", L"https://cdn.test/4.1/editor.zip", {}, L"", false, false},
                   {L"4.0", L"", {}, L"", false, false}};
  // Served by the first mirror: relative addresses are read against it.
  place_archive_sources(feed, origins[1], origins);
  EXPECT_EQ(feed.releases[0].url, L"https://mirror-a.test/api/hub/files/editor.zip");
  EXPECT_EQ(feed.releases[0].mirror_urls,
            (std::vector<std::wstring>{L"https://feeds.studio.test/kestrune/api/hub/files/editor.zip",
                                       L"http://mirror-b.test/k/api/hub/files/editor.zip"}));
  // An archive under the first origin, or on a host of its own, keeps its url, and its path goes
  // on the other mirrors but not on the first origin.
  EXPECT_EQ(feed.releases[1].mirror_urls,
            (std::vector<std::wstring>{L"https://mirror-a.test/old/editor.zip",
                                       L"http://mirror-b.test/k/old/editor.zip"}));
  EXPECT_EQ(feed.releases[1].url, L"https://feeds.studio.test/kestrune/old/editor.zip");
  EXPECT_EQ(feed.releases[2].mirror_urls,
            (std::vector<std::wstring>{L"https://mirror-a.test/4.1/editor.zip",
                                       L"http://mirror-b.test/k/4.1/editor.zip"}));
  EXPECT_TRUE(feed.releases[3].mirror_urls.empty());

  // Without mirrors, an archive on a host of its own has no other source:
  // the feed's origin never served it.
  place_archive_sources(feed, origins[0], {origins[0]});
  // The second call leaves this list empty, so each call replaces the mirror_urls of the call
  // before it rather than adding to them.
  EXPECT_TRUE(feed.releases[2].mirror_urls.empty());
  EXPECT_EQ(feed.releases[2].url, L"https://cdn.test/4.1/editor.zip");
}

}  // namespace
}  // namespace kst
