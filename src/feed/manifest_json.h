#pragma once

#include <optional>
#include <string_view>

#include "feed/release_info.h"

// The release manifest read as the JSON it is: any white space, key order,
// escapes (\u ones included) and strings holding brackets or braces. The
// fields mean what they always did: a release needs a "version" string;
// "url" and "sha256" are strings; "recommended" and "lts" are true only as
// the bare literal; of a key given twice in one object, the first counts.
namespace kst {

// The three channels of a body that is one valid JSON object (after a
// UTF-8 byte-order mark, if any); nothing when it is not, so that the
// pattern scanners read it as they always have. A channel that is missing
// or not an array is empty; items of it that are not objects are skipped.
std::optional<ReleaseChannels> read_manifest_json(std::string_view body);

}  // namespace kst
