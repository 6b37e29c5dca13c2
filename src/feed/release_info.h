#pragma once

#include <string>
#include <vector>

namespace kst {

// One release of the feed. The version stays text: releases are never parsed
// into version numbers or sorted.
struct ReleaseInfo {
  std::wstring version;
  std::wstring url;
  // The same archive on the feed's mirrors, tried in turn when url fails;
  // the digest decides whichever serves it.
  std::vector<std::wstring> mirror_urls;
  std::wstring sha256;
  bool recommended = false;
  bool lts = false;
};

// The feed's three channels, each in manifest order.
struct ReleaseChannels {
  std::vector<ReleaseInfo> releases;
  std::vector<ReleaseInfo> pre_releases;
  std::vector<ReleaseInfo> archive;
  // The id of the key whose signature the manifest carried; empty for an
  // unsigned feed.
  std::string signing_key_id;
};

}  // namespace kst
