#pragma once

#include <optional>

#include "catalogue/engine_version.h"
#include "feed/release_info.h"

// "This project needs 4.2: install it?": the release of the feed that fits a
// project no registered editor can open without a warning.
namespace kst {

// The feed's channels, as the install dialog numbers them.
enum class ReleaseChannel { official = 0, pre_release = 1, archive = 2 };

struct EditorOffer {
  ReleaseInfo release;
  ReleaseChannel channel = ReleaseChannel::official;
};

// The newest patch of the expected major.minor in the feed: official
// releases (the current list and the archive) before pre-releases; on a tie
// the one listed first. None when the version is not parsed or nothing fits.
std::optional<EditorOffer> find_editor_offer(const ReleaseChannels& feed, const EngineVersion& expected);

}  // namespace kst
