#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "feed/release_info.h"

// Where a release's archive may be fetched: the address the manifest gives,
// which may be relative to the manifest's own address, and the same path on
// each of the feed's other origins (its mirrors). The manifest's digest
// decides whichever of them serves the bytes.
namespace kst {

// reference read against base (an absolute http or https address), as a
// browser resolves a link: an absolute address stays as it is, "//host/x"
// takes base's scheme, "/x" base's scheme and host, and anything else base's
// folder, with "." and ".." segments removed.
std::wstring resolve_url_reference(std::wstring_view base, std::wstring_view reference);

// The path of an archive address below its feed's origin: the address less
// the origin it starts with (one of origins), else the address's own path
// (from the "/" after its host); empty when the address has no such path.
std::wstring path_below_origin(std::wstring_view address, const std::vector<std::wstring>& origins);

// Fills every release's url (resolved against the manifest's address on
// serving_origin) and mirror_urls (the same archive on each of the other
// origins, in order; for an archive on a host of its own, on each mirror),
// for the manifest served from serving_origin, one of origins (the feed's
// origin first, then its mirrors).
void place_archive_sources(ReleaseChannels& channels, const std::wstring& serving_origin,
                           const std::vector<std::wstring>& origins);

}  // namespace kst
