// The manifest read as JSON against the pattern scanners that read it when it
// is not JSON: on every manifest both read correctly (compact, flat release
// objects, ASCII strings without brackets, braces or escapes beyond \" \\ \/
// \n \t, the three channels arrays at the top level, keys not repeated where
// the scanners would look past the first) both give the same releases. The
// fuzzer's bytes steer a writer of such manifests.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "feed/manifest_json.h"
#include "feed/release_feed_client.h"
#include "fuzz_check.h"
#include "platform/json_document.h"

namespace {

using kst::platform::JsonValue;

// The fuzzer's bytes, taken one choice at a time; zeros once they run out.
class Choices {
 public:
  Choices(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  unsigned next(unsigned count) { return at_ < size_ ? data_[at_++] % count : 0; }
  bool more() const { return at_ < size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

JsonValue string_value(Choices& choices) {
  // Letters, digits, URL characters, and the characters both readers
  // unescape alike (the writer escapes quote, backslash, LF and TAB).
  static constexpr char kCharacters[] = "aZ09.-_:/?=&%# \"\\\n\t";
  JsonValue value;
  value.kind = JsonValue::Kind::string;
  const unsigned length = choices.next(12);
  for (unsigned i = 0; i < length; ++i) {
    value.text.push_back(kCharacters[choices.next(sizeof(kCharacters) - 1)]);
  }
  return value;
}

JsonValue scalar(Choices& choices) {
  static const char* const kNumbers[] = {"0", "1", "-2", "3.25", "1e5", "-0.5E-3"};
  JsonValue value;
  switch (choices.next(5)) {
    case 0:
      return string_value(choices);
    case 1:
      value.kind = JsonValue::Kind::boolean;
      value.boolean = choices.next(2) == 1;
      return value;
    case 2:
      value.kind = JsonValue::Kind::number;
      value.text = kNumbers[choices.next(6)];
      return value;
    case 3:
      return value;  // null
    default:
      return string_value(choices);
  }
}

// A release object: each field at most once, of its own type or another
// (both readers then count it missing), among fields neither reads.
JsonValue release_object(Choices& choices) {
  static const char* const kFields[] = {"version", "url", "sha256", "recommended", "lts", "notes", "size"};
  JsonValue object;
  object.kind = JsonValue::Kind::object;
  bool used[7] = {};
  const unsigned count = choices.next(8);
  for (unsigned i = 0; i < count; ++i) {
    const unsigned field = choices.next(7);
    if (used[field] && field < 5) {
      continue;
    }
    used[field] = true;
    JsonValue value;
    const bool own_type = choices.next(4) != 0;
    if (field < 3) {
      value = own_type ? string_value(choices) : scalar(choices);
    } else if (field < 5) {
      if (own_type) {
        value.kind = JsonValue::Kind::boolean;
        value.boolean = choices.next(2) == 1;
      } else {
        value = scalar(choices);
      }
    } else {
      value = scalar(choices);
    }
    object.members.emplace_back(kFields[field], std::move(value));
  }
  return object;
}

JsonValue manifest(Choices& choices) {
  static const char* const kChannels[] = {"releases", "pre_releases", "archive"};
  JsonValue root;
  root.kind = JsonValue::Kind::object;
  bool used[3] = {};
  while (choices.more() && root.members.size() < 6) {
    const unsigned pick = choices.next(4);
    if (pick == 3) {
      root.members.emplace_back("generated", scalar(choices));
      continue;
    }
    if (used[pick]) {
      continue;
    }
    used[pick] = true;
    JsonValue list;
    list.kind = JsonValue::Kind::array;
    const unsigned items = choices.next(5);
    for (unsigned i = 0; i < items; ++i) {
      list.items.push_back(choices.next(5) == 0 ? scalar(choices) : release_object(choices));
    }
    root.members.emplace_back(kChannels[pick], std::move(list));
  }
  return root;
}

bool same_releases(const std::vector<kst::ReleaseInfo>& a, const std::vector<kst::ReleaseInfo>& b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].version != b[i].version || a[i].url != b[i].url || a[i].sha256 != b[i].sha256 ||
        a[i].recommended != b[i].recommended || a[i].lts != b[i].lts) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Choices choices(data, size);
  const std::string body = kst::platform::write_json(manifest(choices));
  const std::optional<kst::ReleaseChannels> json = kst::read_manifest_json(body);
  FUZZ_CHECK(json.has_value());
  const kst::ReleaseFeedClient client;
  FUZZ_CHECK(same_releases(json->releases, client.parse_release_channel(body, "releases")));
  FUZZ_CHECK(same_releases(json->pre_releases, client.parse_release_channel(body, "pre_releases")));
  FUZZ_CHECK(same_releases(json->archive, client.parse_release_channel(body, "archive")));
  // Read whole, the body takes the JSON road.
  const kst::ReleaseChannels read = client.parse_release_channels(body);
  FUZZ_CHECK(same_releases(json->releases, read.releases));
  return 0;
}
