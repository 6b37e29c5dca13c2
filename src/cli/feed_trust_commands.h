#pragma once

#include <string>
#include <vector>

#include "hub/feed_origin.h"

// kestrune-hub feed trust KEY / feed untrust KEY: the keys the user trusts to
// sign the feed of the origin in use, kept in feed-trust.json.
namespace kst {

// words: the key's text (trust), or its text or id (untrust).
int feed_trust_command(const FeedOrigin& origin, const std::vector<std::wstring>& words);
int feed_untrust_command(const FeedOrigin& origin, const std::vector<std::wstring>& words);

}  // namespace kst
