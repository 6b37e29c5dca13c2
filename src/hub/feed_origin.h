#pragma once

#include <string>

#include "feed/release_feed_client.h"
#include "feed/release_info.h"
#include "platform/cancel_token.h"

// Where the releases feed comes from: the built-in releases API, or the
// address KESTRUNE_RELEASES_API names (a mirror, an offline feed), and the
// client that fetches it. Reading the feed needs nothing else of the Hub.
namespace kst {

// Set to an http or https address, this replaces the built-in releases API
// origin.
inline constexpr wchar_t kReleasesApiVariable[] = L"KESTRUNE_RELEASES_API";

struct FeedOrigin {
  // The origin the environment asks for; the built-in one, with problem
  // saying why, when it names no http or https address.
  static FeedOrigin from_environment();

  // On failure error says what failed and reason (when given) where and why.
  [[nodiscard]] bool fetch(ReleaseChannels& feed, std::wstring& error,
                           const platform::CancelToken* cancel = nullptr,
                           std::wstring* reason = nullptr) const;

  std::wstring api_base_url;
  ReleaseFeedClient client;
  // Why the environment's address was not taken; empty when all is well.
  std::wstring problem;
};

}  // namespace kst
