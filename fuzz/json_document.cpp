// The JSON reader on any bytes: a document it accepts is written back in
// compact form, which reads again to the same tree (members in order,
// repeated keys and numbers as written), and find gives each key's first
// member.
#include "platform/json_document.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"

namespace {

using kst::platform::JsonValue;

bool same_tree(const JsonValue& a, const JsonValue& b) {
  if (a.kind != b.kind || a.boolean != b.boolean || a.text != b.text || a.items.size() != b.items.size() ||
      a.members.size() != b.members.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.items.size(); ++i) {
    if (!same_tree(a.items[i], b.items[i])) {
      return false;
    }
  }
  for (std::size_t i = 0; i < a.members.size(); ++i) {
    if (a.members[i].first != b.members[i].first || !same_tree(a.members[i].second, b.members[i].second)) {
      return false;
    }
  }
  return true;
}

void check_find(const JsonValue& value) {
  for (std::size_t i = 0; i < value.members.size(); ++i) {
    const JsonValue* found = value.find(value.members[i].first);
    FUZZ_CHECK(found != nullptr);
    // The first member of that key, at i or before it.
    std::size_t first = 0;
    while (value.members[first].first != value.members[i].first) {
      ++first;
    }
    FUZZ_CHECK(found == &value.members[first].second);
    check_find(value.members[i].second);
  }
  for (const JsonValue& item : value.items) {
    check_find(item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<JsonValue> value = kst::platform::parse_json(text);
  if (!value) {
    return 0;
  }
  check_find(*value);
  const std::string written = kst::platform::write_json(*value);
  const std::optional<JsonValue> again = kst::platform::parse_json(written);
  FUZZ_CHECK(again.has_value());
  FUZZ_CHECK(same_tree(*value, *again));
  FUZZ_CHECK(kst::platform::write_json(*again) == written);
  return 0;
}
