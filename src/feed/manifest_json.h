#pragma once

#include <optional>
#include <string_view>

#include "feed/release_info.h"
#include "platform/json_document.h"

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

// The body as a JSON object (after a byte-order mark, if any); nothing when
// it is not one. Read once, it gives the channels and the members that
// protect a signed feed (see manifest_security.h).
std::optional<platform::JsonValue> parse_manifest_document(std::string_view body);

// The three channels of a manifest read as a JSON object.
ReleaseChannels read_manifest_channels(const platform::JsonValue& manifest);

}  // namespace kst
