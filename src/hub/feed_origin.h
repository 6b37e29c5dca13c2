#pragma once

#include <string>
#include <vector>

#include "feed/feed_signature.h"
#include "feed/release_feed_client.h"
#include "feed/release_info.h"
#include "hub/feed_trust_store.h"
#include "platform/cancel_token.h"

// Where the releases feed comes from: the built-in releases API, or the
// address KESTRUNE_RELEASES_API names, its mirrors, the keys that sign it,
// and the fetch that believes a manifest only when those keys say so.
namespace kst {

// Set to an http or https address, this replaces the built-in releases API
// origin.
inline constexpr wchar_t kReleasesApiVariable[] = L"KESTRUNE_RELEASES_API";
// Further origins serving the same feed, comma-separated.
inline constexpr wchar_t kReleasesMirrorsVariable[] = L"KESTRUNE_RELEASES_MIRRORS";
// Public keys trusted to sign the feed, comma-separated.
inline constexpr wchar_t kReleasesKeyVariable[] = L"KESTRUNE_RELEASES_KEY";

// The keys the build trusts for the built-in origin, comma-separated.
#ifndef KST_RELEASES_KEYS
#define KST_RELEASES_KEYS ""
#endif

struct FeedOrigin {
  // The origin, mirrors and keys the environment asks for; the built-in
  // origin, with problem saying why, when it names no http or https
  // address. Mirrors and keys that cannot be read are left out, and
  // problem says so.
  static FeedOrigin from_environment();

  // Fetches the manifest and, when the origin's feeds are signed, its
  // signature, from the origin and then, signed feeds only, each mirror in
  // turn, until one is believed (see judge_feed_manifest); what was learnt
  // of the origin (signed, the sequence, the keys named) is kept. On
  // failure error says what failed and reason (when given) where and why.
  [[nodiscard]] bool fetch(ReleaseChannels& feed, std::wstring& error,
                           const platform::CancelToken* cancel = nullptr,
                           std::wstring* reason = nullptr) const;

  // The feed's origin first, then its mirrors.
  std::vector<std::wstring> origins() const;

  std::wstring api_base_url;
  std::vector<std::wstring> mirrors;
  // Trusted by the build (the built-in origin only) and the environment.
  std::vector<FeedPublicKey> configured_keys;
  FeedTrustStore trust = FeedTrustStore::beside_settings();
  ReleaseFeedClient client;
  // Why the environment's address was not taken; empty when all is well.
  std::wstring problem;
};

}  // namespace kst
