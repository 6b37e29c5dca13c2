/*
 * Implements feed trust and feed untrust, which edit the keys stored for the origin's API base URL
 * through origin.trust.update. trust reads the given public key, stores its text as written back
 * from its point only once, and reports the key's id. untrust removes every stored key in both the
 * trusted and manifest lists that matches the given text or id. Keys configured on the origin
 * itself, from the environment or the build, are only recognised here and never removed.
 */
#include "cli/feed_trust_commands.h"

#include <algorithm>

#include "cli/command_outcome.h"
#include "cli/console_output.h"
#include "feed/feed_signature.h"
#include "platform/http.h"
#include "platform/text.h"

namespace kst {

namespace {

// The URL is redacted before it is shown.
std::wstring shown_origin(const FeedOrigin& origin) { return platform::redacted_url(origin.api_base_url); }

// Whether text names key: its text, or its id.
bool names_key(const std::string& text, const std::string& stored) {
  // A stored entry that no longer reads as a key never matches, so untrust keeps it.
  FeedPublicKey key;
  std::wstring ignored;
  return read_feed_public_key(stored, key, ignored) &&
         (key.id == text || write_feed_public_key(key.point) == text);
}

// Looks at the origin's configured keys rather than the stored record, matching by id or by key
// text.
bool configured(const FeedOrigin& origin, const std::string& text) {
  return std::any_of(origin.configured_keys.begin(), origin.configured_keys.end(),
                     [&text](const FeedPublicKey& key) {
                       return key.id == text || write_feed_public_key(key.point) == text;
                     });
}

}  // namespace

int feed_trust_command(const FeedOrigin& origin, const std::vector<std::wstring>& words) {
  if (words.size() != 1) {
    return usage_error(L"feed trust takes one public key (kestrune-ecdsa-p256:...).", L"feed");
  }
  FeedPublicKey key;
  std::wstring reason;
  if (!read_feed_public_key(platform::wide_to_utf8(words[0]), key, reason)) {
    return failed(L"This is not a feed's public key: " + reason);
  }
  // The key is stored as written back from its point, so two spellings of the same key end up as
  // one entry.
  const std::string text = write_feed_public_key(key.point);
  std::wstring error;
  const bool saved = origin.trust.update(
      origin.api_base_url,
      [&text](FeedTrustRecord& record) {
        // Duplicates are skipped, so trusting a key twice still succeeds and leaves one entry.
        if (std::find(record.trusted_keys.begin(), record.trusted_keys.end(), text) ==
            record.trusted_keys.end()) {
          record.trusted_keys.push_back(text);
        }
      },
      error);
  if (!saved) {
    return failed(error);
  }
  print(L"Key " + platform::utf8_to_wide(key.id) + L" is trusted to sign the releases feed of " +
        shown_origin(origin) + L".\n");
  return kExitSuccess;
}

int feed_untrust_command(const FeedOrigin& origin, const std::vector<std::wstring>& words) {
  if (words.size() != 1) {
    return usage_error(L"feed untrust takes one public key or key id.", L"feed");
  }
  std::string wanted = platform::wide_to_utf8(words[0]);
  // Trailing line ends are dropped, so a key pasted together with its newline still matches.
  while (!wanted.empty() && (wanted.back() == '\n' || wanted.back() == '\r')) {
    wanted.pop_back();
  }
  bool removed = false;
  std::wstring error;
  const bool saved = origin.trust.update(
      origin.api_base_url,
      [&wanted, &removed](FeedTrustRecord& record) {
        // Both lists are filtered, and removed records whether either of them lost an entry.
        for (std::vector<std::string>* keys : {&record.trusted_keys, &record.manifest_keys}) {
          const auto kept = std::remove_if(keys->begin(), keys->end(), [&wanted](const std::string& stored) {
            return names_key(wanted, stored);
          });
          removed = removed || kept != keys->end();
          keys->erase(kept, keys->end());
        }
      },
      error);
  if (!saved) {
    return failed(error);
  }
  FeedPublicKey given;
  std::wstring ignored;
  const std::wstring shown =
      platform::utf8_to_wide(read_feed_public_key(wanted, given, ignored) ? given.id : wanted);
  // This check runs after the update, so stored copies are still removed, yet the command fails
  // because the configured key stays trusted.
  if (configured(origin, wanted)) {
    return failed(L"Key " + shown + L" is trusted through " + kReleasesKeyVariable +
                  L" or by this build of the Hub; change that to stop trusting it.");
  }
  // Nothing matched in either list, so the command fails without changing the record's keys.
  if (!removed) {
    return failed(L"Key " + shown + L" is not trusted for the releases feed of " + shown_origin(origin) +
                  L".");
  }
  // The origin stays signed: an unsigned feed from it is still refused.
  print(L"Key " + shown + L" is no longer trusted for the releases feed of " + shown_origin(origin) + L".\n");
  return kExitSuccess;
}

}  // namespace kst
