#include "feed/release_feed_client.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "app/activity_log.h"
#include "feed/releases_server_interface.h"
#include "platform/http.h"
#include "platform/regex.h"

namespace kst {

namespace {

// A manifest is a few kilobytes; a body beyond this is refused rather than
// held in memory.
constexpr std::size_t kMaxManifestBytes = std::size_t{32} * 1024 * 1024;

// Each suffix is spliced after a double quote and the key.
constexpr char kChannelSuffix[] = R"re(":[\s\S]*?\[(.*?)\])re";
constexpr char kStringFieldSuffix[] = R"re(":"((?:\\.|[^"])*)")re";
constexpr char kBoolFieldSuffix[] = R"re(":(true|false))re";
constexpr char kObjectPattern[] = R"re(\{[^\{\}]*\})re";

bool is_plain_key(std::string_view key) {
  for (const char c : key) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    if (!plain) {
      return false;
    }
  }
  return true;
}

// A pattern built from a key: a double quote, the key, a fixed suffix.
class KeyPattern {
 public:
  KeyPattern(std::string_view key, std::string_view suffix) : regex_(pattern_text(key, suffix)) {
    // Every suffix begins with the quote and colon after the key, so a match
    // can only start where that text stands when the key is plain text.
    if (is_plain_key(key)) {
      start_text_ = pattern_text(key, "\":");
    }
  }

  // The leftmost match, as a search of the whole text finds it. Jumping to
  // the first place a match can start saves the engine trying every quote
  // before it.
  RegexMatch<char> search(std::string_view text) const {
    std::size_t start = 0;
    if (!start_text_.empty()) {
      start = text.find(start_text_);
      if (start == std::string_view::npos) {
        return {};
      }
    }
    return regex_.search(text, start);
  }

 private:
  static std::string pattern_text(std::string_view key, std::string_view suffix) {
    std::string text = "\"";
    text += key;
    text += suffix;
    return text;
  }

  Regex regex_;
  std::string start_text_;
};

// Each distinct pattern is compiled once and shared afterwards: matching only
// reads a compiled pattern. The Hub asks for a handful of keys; past a bound
// a pattern is compiled for its one use instead of being kept.
std::shared_ptr<const KeyPattern> key_pattern(std::string_view key, std::string_view suffix) {
  constexpr std::size_t kMaxKeptPatterns = 64;
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const KeyPattern>, std::less<>> patterns;

  std::string name(key);
  name += '\0';
  name += suffix;
  const std::lock_guard<std::mutex> lock(mutex);
  const auto found = patterns.find(name);
  if (found != patterns.end()) {
    return found->second;
  }
  auto compiled = std::make_shared<const KeyPattern>(key, suffix);
  if (patterns.size() < kMaxKeptPatterns) {
    patterns.emplace(std::move(name), compiled);
  }
  return compiled;
}

bool read_string_field(const KeyPattern& pattern, std::string_view object_text, std::wstring& value) {
  const RegexMatch<char> match = pattern.search(object_text);
  if (!match.found) {
    return false;
  }
  value = unescape_json_text(match.text(1));
  return true;
}

bool read_bool_field(const KeyPattern& pattern, std::string_view object_text, bool& value) {
  const RegexMatch<char> match = pattern.search(object_text);
  if (!match.found) {
    return false;
  }
  value = match.text(1) == "true";
  return true;
}

const Regex& object_pattern() {
  static const Regex pattern(kObjectPattern);
  return pattern;
}

}  // namespace

std::wstring release_manifest_error_text(platform::HttpError error) {
  switch (error) {
    case platform::HttpError::invalid_url:
      return L"Invalid releases API URL.";
    case platform::HttpError::session:
      return L"Failed to initialize WinHTTP.";
    case platform::HttpError::connect:
      return L"Failed to connect to releases host.";
    case platform::HttpError::request:
      return L"Failed to create releases request.";
    default:
      return L"Failed to fetch releases from API.";
  }
}

bool ReleaseFeedClient::request_release_manifest(const std::wstring& url, std::string& body,
                                                 std::wstring& error) const {
  write_log_line(L"Release manifest request started: " + url);
  auto fail = [&error](const std::wstring& text) {
    error = text;
    write_log_line(L"Release manifest request failed: " + text);
    return false;
  };

  platform::HttpGetRequest request;
  const platform::HttpError opened = request.open(url, kHubUserAgent);
  if (opened != platform::HttpError::none) {
    return fail(release_manifest_error_text(opened));
  }
  const std::uint32_t status = request.status_code();
  if (status < kFirstSuccessStatus || status > kLastSuccessStatus) {
    return fail(L"Releases API returned HTTP " + std::to_wstring(status) + L".");
  }

  // A failure while reading ends the body: what arrived so far is the body.
  std::string received;
  for (;;) {
    std::size_t available = 0;
    if (request.bytes_available(available) != platform::HttpError::none || available == 0) {
      break;
    }
    if (available > kMaxManifestBytes - received.size()) {
      return fail(L"Release manifest is too large.");
    }
    std::vector<char> chunk(available);
    std::size_t read = 0;
    if (request.read(chunk.data(), chunk.size(), read) != platform::HttpError::none) {
      break;
    }
    received.append(chunk.data(), read);
  }
  request.close();

  body = std::move(received);
  write_log_line(L"Release manifest request completed successfully. Bytes: " + std::to_wstring(body.size()));
  return true;
}

bool ReleaseFeedClient::fetch_release_channels(const std::wstring& api_base_url, ReleaseChannels& channels,
                                               std::wstring& error) const {
  std::string body;
  if (!request_release_manifest(api_base_url + kReleasesApiPath, body, error)) {
    return false;
  }
  channels.releases = parse_release_channel(body, "releases");
  channels.pre_releases = parse_release_channel(body, "pre_releases");
  channels.archive = parse_release_channel(body, "archive");
  write_log_line(L"Release manifest parsed. Releases=" + std::to_wstring(channels.releases.size()) +
                 L", PreReleases=" + std::to_wstring(channels.pre_releases.size()) + L", Archive=" +
                 std::to_wstring(channels.archive.size()));
  return true;
}

std::vector<ReleaseInfo> ReleaseFeedClient::parse_release_channel(std::string_view body,
                                                                  std::string_view key) const {
  std::vector<ReleaseInfo> releases;
  const RegexMatch<char> channel = key_pattern(key, kChannelSuffix)->search(body);
  if (!channel.found) {
    return releases;
  }
  const auto version = key_pattern("version", kStringFieldSuffix);
  const auto url = key_pattern("url", kStringFieldSuffix);
  const auto sha256 = key_pattern("sha256", kStringFieldSuffix);
  const auto recommended = key_pattern("recommended", kBoolFieldSuffix);
  const auto lts = key_pattern("lts", kBoolFieldSuffix);

  const std::string channel_text = channel.text(1);
  for (const RegexMatch<char>& object : object_pattern().search_all(channel_text)) {
    const std::string_view object_text(channel_text.data() + object.position, object.length);
    ReleaseInfo release;
    if (!read_string_field(*version, object_text, release.version)) {
      continue;
    }
    read_string_field(*url, object_text, release.url);
    read_string_field(*sha256, object_text, release.sha256);
    read_bool_field(*recommended, object_text, release.recommended);
    read_bool_field(*lts, object_text, release.lts);
    releases.push_back(std::move(release));
  }
  return releases;
}

bool read_json_string_field(std::string_view object_text, std::string_view key, std::wstring& value) {
  return read_string_field(*key_pattern(key, kStringFieldSuffix), object_text, value);
}

bool read_json_bool_field(std::string_view object_text, std::string_view key, bool& value) {
  return read_bool_field(*key_pattern(key, kBoolFieldSuffix), object_text, value);
}

std::wstring unescape_json_text(std::string_view bytes) {
  std::wstring text;
  text.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\\' && i + 1 < bytes.size()) {
      const char escaped = bytes[++i];
      if (escaped == 'n') {
        text.push_back(L'\n');
      } else if (escaped == 't') {
        text.push_back(L'\t');
      } else {
        // Quote, backslash, slash and every other byte stand for themselves,
        // so a \u escape leaves the letter u and its four digits.
        text.push_back(static_cast<wchar_t>(static_cast<unsigned char>(escaped)));
      }
    } else {
      // One byte, one UTF-16 unit, the byte's own value.
      text.push_back(static_cast<wchar_t>(byte));
    }
  }
  return text;
}

}  // namespace kst
