#include "hub/feed_origin.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <thread>

#include "catalogue/settings_store.h"
#include "feed/archive_sources.h"
#include "feed/feed_trust.h"
#include "feed/manifest_json.h"
#include "feed/manifest_security.h"
#include "feed/releases_server_interface.h"
#include "platform/activity_log.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/http.h"
#include "platform/text.h"

namespace kst {

namespace {

// A signature file is three short lines.
constexpr std::size_t kMaxSignatureFileBytes = 4096;

// An http or https address the feed's path can follow: no query or fragment.
bool is_releases_api_origin(const std::wstring& text) {
  platform::HttpUrl parts;
  return platform::split_http_url(text, parts) &&
         parts.object_path.find_first_of(L"?#") == std::wstring::npos;
}

std::wstring without_trailing_slashes(std::wstring value) {
  while (!value.empty() && value.back() == L'/') {
    value.pop_back();
  }
  return value;
}

std::wstring trim_blanks(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) {
    text.remove_suffix(1);
  }
  return std::wstring(text);
}

void add_problem(FeedOrigin& origin, const std::wstring& text) {
  write_log_line(text);
  origin.problem += (origin.problem.empty() ? L"" : L"\n") + text;
}

// One address of a mirror list; problems are told with where it came from.
void add_mirror(FeedOrigin& origin, std::wstring item, const std::wstring& source) {
  item = without_trailing_slashes(trim_blanks(item));
  if (item.empty()) {
    return;
  }
  if (!is_releases_api_origin(item)) {
    add_problem(origin, source + L" names an address that is not http or https: " +
                            platform::redacted_url(item) + L". It is not used.");
    return;
  }
  if (item != origin.api_base_url &&
      std::find(origin.mirrors.begin(), origin.mirrors.end(), item) == origin.mirrors.end()) {
    origin.mirrors.push_back(item);
  }
}

void read_mirrors(FeedOrigin& origin) {
  const std::optional<std::wstring> named = platform::read_environment_variable(kReleasesMirrorsVariable);
  if (!named) {
    return;
  }
  std::wstring_view list = *named;
  while (!list.empty()) {
    const std::size_t comma = list.find(L',');
    add_mirror(origin, std::wstring(list.substr(0, comma)), kReleasesMirrorsVariable);
    list = comma == std::wstring_view::npos ? std::wstring_view() : list.substr(comma + 1);
  }
}

// settings.json's "releases_mirrors": a list of addresses, after those of
// the environment. Only read here; the catalogue keeps the member as it is.
void read_settings_mirrors(FeedOrigin& origin) {
  const std::wstring path = SettingsStore().settings_file_path();
  std::string bytes;
  if (path.empty() || !platform::read_file_bytes(path, bytes)) {
    return;
  }
  // A catalogue of many projects costs a moment to parse, and few name
  // mirrors: it is parsed only when the member may be in it, by its name or
  // by an escape that could spell it.
  if (bytes.find(kReleasesMirrorsSetting) == std::string::npos && bytes.find("\\u") == std::string::npos) {
    return;
  }
  const std::optional<platform::JsonValue> settings = parse_manifest_document(bytes);
  const platform::JsonValue* list = settings ? settings->find(kReleasesMirrorsSetting) : nullptr;
  if (list == nullptr) {
    return;
  }
  const std::wstring source = L"settings.json's \"" + platform::utf8_to_wide(kReleasesMirrorsSetting) + L"\"";
  if (!list->is_array()) {
    add_problem(origin, source + L" is not a list of addresses. It is not used.");
    return;
  }
  for (const platform::JsonValue& item : list->items) {
    if (item.is_string()) {
      add_mirror(origin, platform::utf8_to_wide(item.text), source);
    }
  }
}

void read_keys(FeedOrigin& origin) {
  std::vector<std::string> rejected;
  if (origin.api_base_url == kDefaultReleasesApiOrigin) {
    origin.configured_keys = read_key_list(KST_RELEASES_KEYS, &rejected);
  }
  if (const std::optional<std::wstring> named = platform::read_environment_variable(kReleasesKeyVariable)) {
    for (const FeedPublicKey& key : read_key_list(platform::wide_to_utf8(*named), &rejected)) {
      origin.configured_keys.push_back(key);
    }
  }
  for (const std::string& text : rejected) {
    add_problem(origin, std::wstring(kReleasesKeyVariable) + L" holds something that is not a public key: " +
                            platform::utf8_to_wide(text.substr(0, 40)) + L". It is not trusted.");
  }
}

std::int64_t seconds_now() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// One origin's manifest, and its signature when one is needed.
struct FetchedManifest {
  std::string body;
  std::optional<std::string> signature_file;
};

// Runs beside() on a thread of its own while here() runs on this one, and
// returns when both have ended; both run here, one after the other, when no
// thread can be had. Neither may throw.
template <typename Beside, typename Here>
void run_side_by_side(Beside beside, Here here) {
  std::thread thread;
  try {
    thread = std::thread(beside);
  } catch (...) {
    beside();
  }
  std::exception_ptr failure;
  try {
    here();
  } catch (...) {
    failure = std::current_exception();
  }
  if (thread.joinable()) {
    thread.join();
  }
  if (failure) {
    std::rethrow_exception(failure);
  }
}

// The releases of a manifest and the members that protect a signed one,
// from one reading of its JSON.
struct ReadManifest {
  ReleaseChannels channels;
  ManifestSecurityFields fields;
};

ReadManifest read_manifest(const ReleaseFeedClient& client, const std::string& body) {
  ReadManifest read;
  if (const std::optional<platform::JsonValue> document = parse_manifest_document(body)) {
    read.channels = read_manifest_channels(*document);
    read.fields = read_manifest_security_fields(*document);
  } else {
    // No JSON: the pattern scanners read what they can. Such a manifest
    // carries no sequence or expiry, and a signed feed refuses it.
    read.channels = client.parse_release_channels(body);
  }
  return read;
}

// The origin's manifest and, for a signed feed, its signature, requested
// side by side: the check costs the feed's owner one more request, not the
// user one more round trip.
bool fetch_from(const ReleaseFeedClient& client, const std::wstring& origin, bool with_signature,
                FetchedManifest& fetched, std::wstring& error, const platform::CancelToken* cancel,
                std::wstring& reason) {
  bool fetched_manifest = false;
  const auto manifest = [&] {
    fetched_manifest =
        client.fetch_manifest_bytes(origin + kReleasesApiPath, fetched.body, error, cancel, &reason);
  };
  if (!with_signature) {
    manifest();
    return fetched_manifest;
  }
  const auto signature = [&]() noexcept {
    try {
      std::string bytes;
      std::wstring ignored_error;
      std::wstring why;
      if (client.request_release_manifest(origin + kReleasesSignaturePath, bytes, ignored_error, cancel, &why,
                                          kMaxSignatureFileBytes)) {
        fetched.signature_file = std::move(bytes);
      } else {
        write_log_line(L"Release manifest signature not fetched: " + why);
      }
    } catch (...) {
      // Out of memory: no signature, and a signed feed is refused.
      fetched.signature_file.reset();
    }
  };
  run_side_by_side(signature, manifest);
  return fetched_manifest;
}

void log_refusal(const std::wstring& problem, const std::wstring& why) {
  write_log_line(L"Release manifest refused: " + problem + L" " + why);
}

// Keeps what an accepted manifest taught about the origin. Another Hub
// program may have accepted a newer one meanwhile: the higher sequence
// stays.
void remember(const FeedOrigin& origin, const FeedTrustRecord& before, const FeedTrustRecord& after) {
  if (after == before) {
    return;
  }
  std::wstring error;
  const bool saved = origin.trust.update(
      origin.api_base_url,
      [&after, &before](FeedTrustRecord& record) {
        record.signed_seen = record.signed_seen || after.signed_seen;
        record.highest_sequence = std::max(record.highest_sequence, after.highest_sequence);
        if (after.manifest_keys != before.manifest_keys) {
          record.manifest_keys = after.manifest_keys;
        }
      },
      error);
  if (!saved) {
    write_log_line(L"What the signed releases feed said of its origin was not kept: " + error);
  }
}

}  // namespace

FeedOrigin FeedOrigin::from_environment() {
  FeedOrigin origin;
  origin.api_base_url = kDefaultReleasesApiOrigin;
  if (const std::optional<std::wstring> named = platform::read_environment_variable(kReleasesApiVariable)) {
    const std::wstring value = without_trailing_slashes(*named);
    if (!is_releases_api_origin(value)) {
      add_problem(origin, std::wstring(kReleasesApiVariable) + L" is not an http or https address: " +
                              platform::redacted_url(*named) + L". The built-in releases API (" +
                              origin.api_base_url + L") is used instead.");
    } else {
      origin.api_base_url = value;
      write_log_line(L"Releases API origin in use: " + platform::redacted_url(origin.api_base_url) +
                     L" (from " + kReleasesApiVariable + L").");
    }
  }
  read_mirrors(origin);
  read_settings_mirrors(origin);
  read_keys(origin);
  return origin;
}

std::vector<std::wstring> FeedOrigin::origins() const {
  std::vector<std::wstring> all{api_base_url};
  all.insert(all.end(), mirrors.begin(), mirrors.end());
  return all;
}

bool FeedOrigin::fetch(ReleaseChannels& feed, std::wstring& error, const platform::CancelToken* cancel,
                       std::wstring* reason) const {
  FeedTrustRecord record;
  if (!trust.read(api_base_url, record, error)) {
    write_log_line(L"Release manifest not requested: " + error);
    return false;
  }
  const bool signed_feed = feed_needs_signature(configured_keys, record);
  // An unsigned manifest is believed for coming from the origin itself; a
  // signed one for its signature, wherever it comes from.
  const std::vector<std::wstring> tried = signed_feed ? origins() : std::vector<std::wstring>{api_base_url};
  std::wstring first_error;
  std::wstring first_reason;
  for (const std::wstring& origin : tried) {
    FetchedManifest fetched;
    std::wstring failure;
    std::wstring why;
    if (fetch_from(client, origin, signed_feed, fetched, failure, cancel, why)) {
      FeedTrustInput input;
      input.manifest = fetched.body;
      if (fetched.signature_file) {
        input.signature_file = *fetched.signature_file;
      }
      input.configured_keys = configured_keys;
      input.record = record;
      input.now = seconds_now();
      // The releases are read while the signature is checked; they are
      // handed out only when it holds.
      ReadManifest read;
      if (signed_feed) {
        const auto check = [&input]() noexcept {
          try {
            input.signature_check = check_feed_signature(input);
          } catch (...) {
            input.signature_check.reset();  // checked again by the judgement, on this thread
          }
        };
        run_side_by_side(check, [&] { read = read_manifest(client, fetched.body); });
        input.fields = read.fields;
      } else {
        read = read_manifest(client, fetched.body);
      }
      const FeedTrustDecision decision = judge_feed_manifest(input);
      if (decision.accepted) {
        remember(*this, record, decision.record);
        feed = std::move(read.channels);
        feed.signing_key_id = decision.key_id;
        place_archive_sources(feed, origin, origins());
        write_log_line(L"Release manifest accepted from " + platform::redacted_url(origin) +
                       (decision.key_id.empty()
                            ? std::wstring(L" (unsigned feed).")
                            : L", signed by key " + platform::utf8_to_wide(decision.key_id) + L"."));
        return true;
      }
      failure = decision.problem;
      why = platform::redacted_url(origin + kReleasesApiPath) + L": " + decision.reason;
      log_refusal(failure, why);
    }
    if (platform::cancel_requested(cancel)) {
      first_error = failure;
      first_reason = why;
      break;
    }
    if (first_error.empty()) {
      first_error = failure;
      first_reason = why;
    }
  }
  error = first_error;
  if (reason != nullptr) {
    *reason = first_reason;
    if (tried.size() > 1) {
      *reason += tried.size() == 2 ? std::wstring(L" The mirror failed too.")
                                   : L" The " + std::to_wstring(tried.size() - 1) + L" mirrors failed too.";
    }
  }
  return false;
}

}  // namespace kst
