/*
 * Checks which release find_editor_offer proposes for a project's engine version. The feed is
 * fixed: three release lists and an empty fourth. Each case gives the version string, the release
 * expected to be offered and the channel it must be reported under, or no offer at all.
 */
#include "hub/editor_offer.h"

#include <gtest/gtest.h>

#include "platform/text.h"

namespace kst {
namespace {

std::vector<ReleaseInfo> releases(std::initializer_list<const wchar_t*> versions) {
  std::vector<ReleaseInfo> list;
  for (const wchar_t* version : versions) {
    ReleaseInfo release;
    release.version = version;
    // Each URL is built from its version, so rebuilding the URL tells which release an offer
    // actually carries.
    release.url = std::wstring(L"https://example.test/") + version + L".zip";
    list.push_back(release);
  }
  return list;
}

TEST(EditorOffer, TheNewestPatchOfTheProjectsVersionOfficialFirst) {
  // The cases expect the first list's releases as official, the second's as pre_release and the
  // third's as archive.
  const ReleaseChannels feed{releases({L"4.4-stable", L"4.3.1-stable", L"4.3-stable"}),
                             releases({L"4.5-beta2", L"4.5-beta1", L"4.3.2-rc1", L"4.1.9-rc1"}),
                             releases({L"4.2.3-stable", L"4.2.4-stable", L"4.2-stable", L"3.6-stable"}),
                             {}};
  struct Case {
    const wchar_t* expected;
    const wchar_t* offered;  // empty: none
    ReleaseChannel channel;
  };
  const std::vector<Case> cases = {
      {L"4.3", L"4.3.1-stable", ReleaseChannel::official},  // not the newer pre-release 4.3.2-rc1
      {L"4.3.0-stable", L"4.3.1-stable", ReleaseChannel::official},
      {L"4.2", L"4.2.4-stable", ReleaseChannel::archive},   // newest patch, not the first listed
      {L"4.5", L"4.5-beta2", ReleaseChannel::pre_release},  // a tie: the first listed
      {L"4.1", L"4.1.9-rc1", ReleaseChannel::pre_release},
      {L"3.6", L"3.6-stable", ReleaseChannel::archive},
      {L"5.0", L"", ReleaseChannel::official},
      {L"no version", L"", ReleaseChannel::official},
  };
  for (const Case& c : cases) {
    const std::optional<EditorOffer> offer = find_editor_offer(feed, parse_engine_version(c.expected));
    SCOPED_TRACE(platform::wide_to_utf8(c.expected));
    // An empty expected string means no offer, and it must agree with has_value before the offer
    // is dereferenced.
    ASSERT_EQ(*c.offered != L'\0', offer.has_value());
    if (offer) {
      EXPECT_EQ(c.offered, offer->release.version);
      EXPECT_EQ(c.channel, offer->channel);
      EXPECT_EQ(std::wstring(L"https://example.test/") + c.offered + L".zip", offer->release.url);
    }
  }
  EXPECT_FALSE(find_editor_offer(ReleaseChannels{}, parse_engine_version(L"4.3")).has_value());
}

}  // namespace
}  // namespace kst
