#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "feed/release_info.h"
#include "platform/http.h"

namespace kst {

// The limits of the manifest request: 60 s to connect, 30 s of silence, at
// least 1 KiB/s on average over a minute, and 2 minutes in all.
platform::HttpLimits manifest_request_limits();

// Requests the release manifest and parses it into the three channels. It
// keeps no state between calls, only its limits, which tests shorten.
class ReleaseFeedClient {
 public:
  // A manifest is a few kilobytes; a body beyond this is refused rather
  // than held in memory.
  static constexpr std::size_t kMaxManifestBytes = std::size_t{32} * 1024 * 1024;

  platform::HttpLimits limits = manifest_request_limits();

  // One GET of url; body holds the raw response on success. On failure
  // error says what failed and reason, when given, where and why (the
  // address asked, without its credentials, and what went wrong).
  // cancel, when given, ends a request that waits (see HttpRequestExtras).
  // A body longer than max_bytes is refused.
  bool request_release_manifest(const std::wstring& url, std::string& body, std::wstring& error,
                                const platform::CancelToken* cancel = nullptr, std::wstring* reason = nullptr,
                                std::size_t max_bytes = kMaxManifestBytes) const;

  // The manifest's bytes: request_release_manifest, and a body that is no
  // JSON object (an error page, a body cut short) is a failure.
  bool fetch_manifest_bytes(const std::wstring& url, std::string& body, std::wstring& error,
                            const platform::CancelToken* cancel = nullptr,
                            std::wstring* reason = nullptr) const;

  // GET of api_base_url + "/api/hub/releases", then the three channels.
  bool fetch_release_channels(const std::wstring& api_base_url, ReleaseChannels& channels,
                              std::wstring& error, const platform::CancelToken* cancel = nullptr,
                              std::wstring* reason = nullptr) const;

  // The three channels of a body: read as JSON when it is valid JSON, else
  // by the pattern scanners (parse_release_channel), so that a body they
  // read keeps its releases.
  ReleaseChannels parse_release_channels(std::string_view body) const;

  // One channel as the pattern scanners find it.
  std::vector<ReleaseInfo> parse_release_channel(std::string_view body, std::string_view key) const;
};

// The text a failed step of the manifest request reports ("Invalid releases
// API URL.", ...); sending, receiving and anything later share one text.
std::wstring release_manifest_error_text(platform::HttpError error);

// The body's first character after a byte-order mark and white space is "{"
// and its last before trailing white space is "}": the manifest is a JSON
// object, and one that arrived whole.
bool looks_like_json_object(std::string_view body);

bool read_json_string_field(std::string_view object_text, std::string_view key, std::wstring& value);
bool read_json_bool_field(std::string_view object_text, std::string_view key, bool& value);
std::wstring unescape_json_text(std::string_view bytes);

}  // namespace kst
