#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json_document.h"

// The members of a signed manifest that protect the Hub against an old or a
// frozen feed, and that hand trust on to the next signing keys:
//
//   "sequence": 42                          an integer that only grows
//   "expires": "2027-01-31T00:00:00Z"       RFC 3339, after which it is stale
//   "keys": ["kestrune-ecdsa-p256:...", ...] keys that may sign its successors
//
// The release lists are read elsewhere; an unsigned feed may carry none of
// these and is read as it always was.
namespace kst {

struct ManifestSecurityFields {
  std::optional<std::uint64_t> sequence;
  // Seconds since 1970-01-01 00:00:00 UTC.
  std::optional<std::int64_t> expires;
  std::vector<std::string> keys;  // public key texts, as written
  bool names_keys = false;        // "keys" is present (an empty list too)
  // Why a member that is present could not be taken (for the log); empty
  // when every member present was read.
  std::wstring problem;
};

// The members of body (one JSON object, after a byte-order mark if any).
// A body that is no JSON object has none of them.
ManifestSecurityFields read_manifest_security_fields(std::string_view body);

// The members of a manifest already read as a JSON object.
ManifestSecurityFields read_manifest_security_fields(const platform::JsonValue& manifest);

// An RFC 3339 date and time ("2027-01-31T00:00:00Z", "...T01:00:00.5+01:00",
// "t" and "z" and a blank for "T" included) as seconds since the epoch, UTC;
// nothing when the text is not one. Fractions of a second are dropped.
std::optional<std::int64_t> parse_rfc3339_time(std::string_view text);

// seconds since the epoch as "2027-01-31 00:00 UTC".
std::wstring format_utc_minute(std::int64_t seconds);

}  // namespace kst
