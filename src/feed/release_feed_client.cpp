#include "feed/release_feed_client.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "feed/manifest_json.h"
#include "feed/manifest_scan.h"
#include "feed/releases_server_interface.h"
#include "platform/activity_log.h"
#include "platform/http.h"

namespace kst {

namespace {

// What the log says of a body that stopped arriving.
std::wstring transfer_failure(const platform::HttpGetRequest& request, platform::HttpError kind,
                              std::size_t received) {
  std::wstring reason = request.failure_reason();
  if (reason.empty()) {
    reason =
        kind == platform::HttpError::incomplete ? L"the connection ended early" : L"reading the body failed";
  }
  return reason + L" after " + std::to_wstring(received) + L" bytes.";
}

}  // namespace

platform::HttpLimits manifest_request_limits() {
  platform::HttpLimits limits;
  limits.deadline = std::chrono::minutes(2);
  return limits;
}

std::wstring release_manifest_error_text(platform::HttpError error) {
  // The kind does not carry the proxy's address; the failed request left it.
  const std::wstring proxy = platform::proxy_of_last_failure();
  const std::wstring proxy_server = proxy.empty() ? L"The proxy server" : L"The proxy server " + proxy;
  switch (error) {
    case platform::HttpError::invalid_url:
      return L"Invalid releases API URL.";
    case platform::HttpError::session:
      return L"Failed to initialize WinHTTP.";
    case platform::HttpError::connect:
      return L"Failed to connect to releases host.";
    case platform::HttpError::request:
      return L"Failed to create releases request.";
    case platform::HttpError::proxy_authentication:
      return proxy_server +
             L" asks for a user name and password. Set them in the system's proxy settings (or in "
             L"https_proxy as http://user:password@host:port).";
    case platform::HttpError::proxy_refused:
      return proxy_server + L" refused to connect to the releases host.";
    default:
      return L"Failed to fetch releases from API.";
  }
}

bool ReleaseFeedClient::request_release_manifest(const std::wstring& url, std::string& body,
                                                 std::wstring& error, const platform::CancelToken* cancel,
                                                 std::wstring* reason, std::size_t max_bytes) const {
  const std::wstring shown_url = platform::redacted_url(url);
  write_log_line(L"Release manifest request started: " + shown_url);
  auto fail = [&](const std::wstring& text, const std::wstring& why = {}) {
    error = text;
    if (reason != nullptr) {
      *reason = why.empty() ? shown_url : shown_url + L": " + why;
    }
    write_log_line(L"Release manifest request failed: " + text);
    return false;
  };
  // A transfer that did not complete fails like a request that could not be
  // sent; the log says what went wrong first.
  auto fail_incomplete = [&fail](const std::wstring& why) {
    write_log_line(L"Release manifest transfer did not complete: " + why);
    return fail(release_manifest_error_text(platform::HttpError::send_receive), why);
  };

  platform::HttpGetRequest request;
  platform::HttpRequestExtras extras;
  extras.cancel = cancel;
  const platform::HttpError opened = request.open(url, kHubUserAgent, limits, extras);
  if (opened != platform::HttpError::none) {
    return fail(release_manifest_error_text(opened), request.failure_reason());
  }
  const std::uint32_t status = request.status_code();
  if (status < kFirstSuccessStatus || status > kLastSuccessStatus) {
    return fail(L"Releases API returned HTTP " + std::to_wstring(status) + L".");
  }
  // The length the server announced, when it did (else the body ends when
  // the connection closes or the last chunk arrives).
  std::wstring length_text;
  std::uint64_t announced = 0;
  bool length_announced = false;
  if (request.content_length_text(length_text)) {
    if (const std::optional<std::uint64_t> length = platform::parse_content_length(length_text)) {
      announced = *length;
      length_announced = true;
    }
  }

  std::string received;
  std::vector<char> chunk;
  for (;;) {
    std::size_t available = 0;
    if (const platform::HttpError failed = request.bytes_available(available);
        failed != platform::HttpError::none) {
      return fail_incomplete(transfer_failure(request, failed, received.size()));
    }
    if (available == 0) {
      break;
    }
    if (available > max_bytes - received.size()) {
      return fail(L"Release manifest is too large.", L"more than " + std::to_wstring(max_bytes) + L" bytes.");
    }
    chunk.resize(available);
    std::size_t read = 0;
    if (const platform::HttpError failed = request.read(chunk.data(), chunk.size(), read);
        failed != platform::HttpError::none) {
      return fail_incomplete(transfer_failure(request, failed, received.size()));
    }
    received.append(chunk.data(), read);
  }
  request.close();
  if (length_announced && received.size() != announced) {
    return fail_incomplete(L"the body ended after " + std::to_wstring(received.size()) + L" of " +
                           std::to_wstring(announced) + L" bytes.");
  }

  body = std::move(received);
  write_log_line(L"Release manifest request completed successfully. Bytes: " + std::to_wstring(body.size()));
  return true;
}

bool ReleaseFeedClient::fetch_release_channels(const std::wstring& api_base_url, ReleaseChannels& channels,
                                               std::wstring& error, const platform::CancelToken* cancel,
                                               std::wstring* reason) const {
  std::string body;
  if (!fetch_manifest_bytes(api_base_url + kReleasesApiPath, body, error, cancel, reason)) {
    return false;
  }
  channels = parse_release_channels(body);
  write_log_line(L"Release manifest parsed. Releases=" + std::to_wstring(channels.releases.size()) +
                 L", PreReleases=" + std::to_wstring(channels.pre_releases.size()) + L", Archive=" +
                 std::to_wstring(channels.archive.size()));
  return true;
}

bool ReleaseFeedClient::fetch_manifest_bytes(const std::wstring& url, std::string& body, std::wstring& error,
                                             const platform::CancelToken* cancel,
                                             std::wstring* reason) const {
  if (!request_release_manifest(url, body, error, cancel, reason)) {
    return false;
  }
  if (!looks_like_json_object(body)) {
    // An error page, an empty answer, or a body cut short where no length
    // said how long it was: no list of releases can be trusted from it.
    write_log_line(L"Release manifest is not a JSON object.");
    error = release_manifest_error_text(platform::HttpError::send_receive);
    if (reason != nullptr) {
      *reason = platform::redacted_url(url) + L": the answer is not a list of releases.";
    }
    write_log_line(L"Release manifest request failed: " + error);
    return false;
  }
  return true;
}

bool looks_like_json_object(std::string_view body) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    body.remove_prefix(kByteOrderMark.size());
  }
  const auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!body.empty() && is_space(body.front())) {
    body.remove_prefix(1);
  }
  while (!body.empty() && is_space(body.back())) {
    body.remove_suffix(1);
  }
  return body.size() >= 2 && body.front() == '{' && body.back() == '}';
}

ReleaseChannels ReleaseFeedClient::parse_release_channels(std::string_view body) const {
  if (std::optional<ReleaseChannels> read = read_manifest_json(body)) {
    return std::move(*read);
  }
  write_log_line(L"Release manifest is not valid JSON: it is read by its patterns.");
  ReleaseChannels channels;
  channels.releases = parse_release_channel(body, "releases");
  channels.pre_releases = parse_release_channel(body, "pre_releases");
  channels.archive = parse_release_channel(body, "archive");
  return channels;
}

std::vector<ReleaseInfo> ReleaseFeedClient::parse_release_channel(std::string_view body,
                                                                  std::string_view key) const {
  std::vector<ReleaseInfo> releases;
  const std::optional<std::string_view> channel = find_channel_text(body, key);
  if (!channel) {
    return releases;
  }
  const std::vector<std::string_view> objects = find_object_texts(*channel);
  releases.reserve(objects.size());
  for (const std::string_view object_text : objects) {
    const ReleaseFields fields = find_release_fields(object_text);
    if (!fields.version) {
      continue;
    }
    ReleaseInfo release;
    release.version = unescape_json_text(*fields.version);
    if (fields.url) {
      release.url = unescape_json_text(*fields.url);
    }
    if (fields.sha256) {
      release.sha256 = unescape_json_text(*fields.sha256);
    }
    release.recommended = fields.recommended.value_or(false);
    release.lts = fields.lts.value_or(false);
    releases.push_back(std::move(release));
  }
  return releases;
}

bool read_json_string_field(std::string_view object_text, std::string_view key, std::wstring& value) {
  const std::optional<std::string_view> found = find_string_field(object_text, key);
  if (!found) {
    return false;
  }
  value = unescape_json_text(*found);
  return true;
}

bool read_json_bool_field(std::string_view object_text, std::string_view key, bool& value) {
  const std::optional<bool> found = find_bool_field(object_text, key);
  if (!found) {
    return false;
  }
  value = *found;
  return true;
}

std::wstring unescape_json_text(std::string_view bytes) {
  // Never longer than the bytes: written in place, then cut to length. Runs
  // without a backslash are copied whole, one byte to one UTF-16 unit of the
  // byte's own value.
  std::wstring text(bytes.size(), L'\0');
  wchar_t* out = text.data();
  std::size_t i = 0;
  while (i < bytes.size()) {
    const std::size_t backslash = std::min(bytes.find('\\', i), bytes.size());
    for (; i < backslash; ++i) {
      *out++ = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i]));
    }
    if (i == bytes.size()) {
      break;
    }
    if (i + 1 == bytes.size()) {
      *out++ = L'\\';  // a backslash at the very end stays itself
      break;
    }
    // Quote, backslash, slash and every other byte stand for themselves, so a
    // \u escape leaves the letter u and its four digits.
    const auto escaped = static_cast<wchar_t>(static_cast<unsigned char>(bytes[i + 1]));
    *out++ = escaped == L'n' ? L'\n' : (escaped == L't' ? L'\t' : escaped);
    i += 2;
  }
  text.resize(static_cast<std::size_t>(out - text.data()));
  return text;
}

}  // namespace kst
