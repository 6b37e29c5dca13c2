/*
 * Picks the feed release that fits the expected major.minor with the highest patch. The current
 * list and the archive share one running best, and pre-releases are searched only when neither had
 * a fit.
 */
#include "hub/editor_offer.h"

#include <vector>

namespace kst {

namespace {

// The best fit within one channel so far; replaced only by a higher patch.
void consider(const std::vector<ReleaseInfo>& releases, ReleaseChannel channel, const EngineVersion& expected,
              std::optional<EditorOffer>& best, int& best_patch) {
  for (const ReleaseInfo& release : releases) {
    const EngineVersion version = parse_engine_version(release.version);
    // Only a strictly higher patch replaces the best, so on an equal patch the first listed stays;
    // best_patch starts at -1 so patch 0 fits. With 4.2.1 listed and 4.2.3 archived, the archive
    // wins.
    if (engine_versions_compatible(version, expected) && version.patch > best_patch) {
      best = EditorOffer{release, channel};
      best_patch = version.patch;
    }
  }
}

}  // namespace

std::optional<EditorOffer> find_editor_offer(const ReleaseChannels& feed, const EngineVersion& expected) {
  if (!expected.valid) {
    return std::nullopt;
  }
  std::optional<EditorOffer> best;
  int best_patch = -1;
  consider(feed.releases, ReleaseChannel::official, expected, best, best_patch);
  consider(feed.archive, ReleaseChannel::archive, expected, best, best_patch);
  if (!best) {
    consider(feed.pre_releases, ReleaseChannel::pre_release, expected, best, best_patch);
  }
  return best;
}

}  // namespace kst
