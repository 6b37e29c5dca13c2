#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "feed/release_info.h"
#include "platform/http.h"

namespace kst {

// Requests the release manifest and parses it into the three channels. Stateless.
class ReleaseFeedClient {
 public:
  // One GET of url; body holds the raw response on success.
  bool request_release_manifest(const std::wstring& url, std::string& body, std::wstring& error) const;

  // GET of api_base_url + "/api/hub/releases", then the three channels.
  bool fetch_release_channels(const std::wstring& api_base_url, ReleaseChannels& channels,
                              std::wstring& error) const;

  std::vector<ReleaseInfo> parse_release_channel(std::string_view body, std::string_view key) const;
};

// The text a failed step of the manifest request reports ("Invalid releases
// API URL.", ...); sending, receiving and anything later share one text.
std::wstring release_manifest_error_text(platform::HttpError error);

bool read_json_string_field(std::string_view object_text, std::string_view key, std::wstring& value);
bool read_json_bool_field(std::string_view object_text, std::string_view key, bool& value);
std::wstring unescape_json_text(std::string_view bytes);

}  // namespace kst
