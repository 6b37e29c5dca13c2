#include "hub/feed_origin.h"

#include <optional>

#include "feed/releases_server_interface.h"
#include "platform/activity_log.h"
#include "platform/environment.h"
#include "platform/http.h"

namespace kst {

namespace {

// An http or https address the feed's path can follow: no query or fragment.
bool is_releases_api_origin(const std::wstring& text) {
  platform::HttpUrl parts;
  return platform::split_http_url(text, parts) &&
         parts.object_path.find_first_of(L"?#") == std::wstring::npos;
}

}  // namespace

FeedOrigin FeedOrigin::from_environment() {
  FeedOrigin origin;
  origin.api_base_url = kDefaultReleasesApiOrigin;
  const std::optional<std::wstring> named = platform::read_environment_variable(kReleasesApiVariable);
  if (!named) {
    return origin;
  }
  std::wstring value = *named;
  while (!value.empty() && value.back() == L'/') {
    value.pop_back();
  }
  if (!is_releases_api_origin(value)) {
    origin.problem = std::wstring(kReleasesApiVariable) + L" is not an http or https address: " +
                     platform::redacted_url(*named) + L". The built-in releases API (" + origin.api_base_url +
                     L") is used instead.";
    write_log_line(origin.problem);
    return origin;
  }
  origin.api_base_url = value;
  write_log_line(L"Releases API origin in use: " + platform::redacted_url(origin.api_base_url) + L" (from " +
                 kReleasesApiVariable + L").");
  return origin;
}

bool FeedOrigin::fetch(ReleaseChannels& feed, std::wstring& error, const platform::CancelToken* cancel,
                       std::wstring* reason) const {
  return client.fetch_release_channels(api_base_url, feed, error, cancel, reason);
}

}  // namespace kst
