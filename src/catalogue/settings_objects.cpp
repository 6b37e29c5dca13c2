#include "catalogue/settings_objects.h"

#include <string>

#include "platform/quoted_value_scan.h"

namespace kst {

namespace {

// The literal text around the three values: {"k1":" V1 ","k2":" V2 ","k3":" V3 "}
struct ObjectLiterals {
  std::string head;
  std::string between_first;
  std::string between_second;
  std::string tail = "\"}";

  explicit ObjectLiterals(const SettingsObjectKeys& keys)
      : head("{\"" + std::string(keys[0]) + "\":\""),
        between_first("\",\"" + std::string(keys[1]) + "\":\""),
        between_second("\",\"" + std::string(keys[2]) + "\":\"") {}
};

// The object that begins at position, if one does.
bool match_object_at(std::string_view text, std::size_t position, const ObjectLiterals& literals,
                     SettingsObject& object) {
  // What follows each value; each begins with the value's closing quote.
  const std::string_view after[3] = {literals.between_first, literals.between_second, literals.tail};
  std::size_t value_start = position + literals.head.size();
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t end = platform::find_quoted_value_end_before(text, value_start, after[k]);
    if (end == std::string_view::npos) {
      return false;
    }
    object.values[k] = text.substr(value_start, end - value_start);
    value_start = end + after[k].size();
  }
  object.position = position;
  object.length = value_start - position;
  return true;
}

}  // namespace

std::vector<SettingsObject> find_settings_objects(std::string_view text, const SettingsObjectKeys& keys) {
  const ObjectLiterals literals(keys);
  std::vector<SettingsObject> objects;
  std::size_t from = 0;
  for (;;) {
    const std::size_t position = text.find(literals.head, from);
    if (position == std::string_view::npos) {
      return objects;
    }
    SettingsObject object;
    if (match_object_at(text, position, literals, object)) {
      objects.push_back(object);
      from = position + object.length;
    } else {
      // The object cannot be read: it costs this object only.
      from = position + 1;
    }
  }
}

}  // namespace kst
