#include "feed/manifest_json.h"

#include <string>
#include <vector>

#include "platform/json_document.h"
#include "platform/text.h"

namespace kst {

namespace {

using platform::JsonValue;

// A string field's text; nothing when the (first) member is missing or is
// not a string.
std::optional<std::wstring> string_field(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  if (value == nullptr || !value->is_string()) {
    return std::nullopt;
  }
  return platform::utf8_to_wide(value->text);
}

bool bool_field(const JsonValue& object, std::string_view key) {
  const JsonValue* value = object.find(key);
  return value != nullptr && value->kind == JsonValue::Kind::boolean && value->boolean;
}

std::vector<ReleaseInfo> channel(const JsonValue& manifest, std::string_view key) {
  std::vector<ReleaseInfo> releases;
  const JsonValue* list = manifest.find(key);
  if (list == nullptr || !list->is_array()) {
    return releases;
  }
  for (const JsonValue& item : list->items) {
    if (!item.is_object()) {
      continue;
    }
    std::optional<std::wstring> version = string_field(item, "version");
    if (!version) {
      continue;
    }
    ReleaseInfo release;
    release.version = std::move(*version);
    release.url = string_field(item, "url").value_or(std::wstring());
    release.sha256 = string_field(item, "sha256").value_or(std::wstring());
    release.recommended = bool_field(item, "recommended");
    release.lts = bool_field(item, "lts");
    releases.push_back(std::move(release));
  }
  return releases;
}

}  // namespace

std::optional<platform::JsonValue> parse_manifest_document(std::string_view body) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (body.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    body.remove_prefix(kByteOrderMark.size());
  }
  std::optional<JsonValue> manifest = platform::parse_json(body);
  if (!manifest || !manifest->is_object()) {
    return std::nullopt;
  }
  return manifest;
}

ReleaseChannels read_manifest_channels(const JsonValue& manifest) {
  ReleaseChannels channels;
  channels.releases = channel(manifest, "releases");
  channels.pre_releases = channel(manifest, "pre_releases");
  channels.archive = channel(manifest, "archive");
  return channels;
}

std::optional<ReleaseChannels> read_manifest_json(std::string_view body) {
  const std::optional<JsonValue> manifest = parse_manifest_document(body);
  if (!manifest) {
    return std::nullopt;
  }
  return read_manifest_channels(*manifest);
}

}  // namespace kst
