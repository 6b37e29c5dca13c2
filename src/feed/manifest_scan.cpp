#include "feed/manifest_scan.h"

#include <algorithm>
#include <functional>
#include <string>

#include "platform/quoted_value_scan.h"

namespace kst {

namespace {

std::string quoted_key(std::string_view key, std::string_view after) {
  std::string text = "\"";
  text += key;
  text += after;
  return text;
}

}  // namespace

namespace {

// The next position of one character at or after a point that only moves
// forward: each character of the text is looked at once, however often the
// question is asked.
class NextOf {
 public:
  NextOf(std::string_view text, char c) : text_(text), c_(c) {}
  std::size_t at_or_after(std::size_t from) {
    if (!known_ || (position_ != std::string_view::npos && position_ < from)) {
      position_ = text_.find(c_, from);
      known_ = true;
    }
    return position_;
  }

 private:
  std::string_view text_;
  char c_;
  std::size_t position_ = std::string_view::npos;
  bool known_ = false;
};

}  // namespace

std::optional<std::string_view> find_channel_text(std::string_view body, std::string_view key) {
  // Only the first occurrence of the key matters: a later one could use only
  // the brackets after it, each of which the first one tried already.
  const std::string head = quoted_key(key, "\":");
  // The body is full of double quotes: a search that skips ahead by the
  // key's length finds a channel at the end of a large body quickly.
  const auto found =
      std::search(body.begin(), body.end(), std::boyer_moore_horspool_searcher(head.begin(), head.end()));
  if (found == body.end()) {
    return std::nullopt;
  }
  const auto start = static_cast<std::size_t>(found - body.begin());
  // Each "[" in turn, nearest first; it opens the channel when a "]" follows
  // it on the same line, before any CR or LF.
  NextOf next_close(body, ']');
  NextOf next_cr(body, '\r');
  NextOf next_lf(body, '\n');
  for (std::size_t open = body.find('[', start + head.size()); open != std::string_view::npos;
       open = body.find('[', open + 1)) {
    const std::size_t close = next_close.at_or_after(open + 1);
    if (close == std::string_view::npos) {
      return std::nullopt;
    }
    if (close < next_cr.at_or_after(open + 1) && close < next_lf.at_or_after(open + 1)) {
      return body.substr(open + 1, close - open - 1);
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> find_object_texts(std::string_view channel_text) {
  std::vector<std::string_view> objects;
  NextOf next_open(channel_text, '{');
  NextOf next_close(channel_text, '}');
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = next_open.at_or_after(from);
    if (open == std::string_view::npos) {
      return objects;
    }
    const std::size_t inner_open = next_open.at_or_after(open + 1);
    const std::size_t close = next_close.at_or_after(open + 1);
    if (close == std::string_view::npos) {
      return objects;
    }
    if (close < inner_open) {
      objects.push_back(channel_text.substr(open, close - open + 1));
      from = close + 1;
    } else {
      from = inner_open;  // an inner "{": the object may begin there
    }
  }
}

namespace {

// The string value whose key's text ("KEY":") ends at value_start - 1, when
// a quote opens the value and one ends it.
std::optional<std::string_view> string_value_at(std::string_view object_text, std::size_t value_start) {
  if (value_start > object_text.size() || object_text[value_start - 1] != '"') {
    return std::nullopt;
  }
  const std::size_t end =
      platform::find_quoted_value_end(object_text, value_start, [](std::size_t) { return true; });
  if (end == std::string_view::npos) {
    return std::nullopt;
  }
  return object_text.substr(value_start, end - value_start);
}

std::optional<bool> bool_value_at(std::string_view object_text, std::size_t value_start) {
  const std::string_view value = object_text.substr(std::min(value_start, object_text.size()));
  if (value.substr(0, 4) == "true") {
    return true;
  }
  if (value.substr(0, 5) == "false") {
    return false;
  }
  return std::nullopt;
}

// Whether the text at position holds key followed by a double quote and a
// colon; value_start is then the position after them.
bool key_at(std::string_view text, std::size_t position, std::string_view key, std::size_t& value_start) {
  if (text.substr(position, key.size()) != key || text.substr(position + key.size(), 2) != "\":") {
    return false;
  }
  value_start = position + key.size() + 2;
  return true;
}

}  // namespace

ReleaseFields find_release_fields(std::string_view object_text) {
  ReleaseFields fields;
  // Every key starts after a double quote: each quote is looked at once, in
  // order, so each field is its key's leftmost occurrence that reads.
  for (std::size_t quote = object_text.find('"'); quote != std::string_view::npos;
       quote = object_text.find('"', quote + 1)) {
    const std::size_t name = quote + 1;
    if (name >= object_text.size()) {
      break;
    }
    std::size_t value = 0;
    switch (object_text[name]) {
      case 'v':
        if (!fields.version && key_at(object_text, name, "version", value)) {
          fields.version = string_value_at(object_text, value + 1);
        }
        break;
      case 'u':
        if (!fields.url && key_at(object_text, name, "url", value)) {
          fields.url = string_value_at(object_text, value + 1);
        }
        break;
      case 's':
        if (!fields.sha256 && key_at(object_text, name, "sha256", value)) {
          fields.sha256 = string_value_at(object_text, value + 1);
        }
        break;
      case 'r':
        if (!fields.recommended && key_at(object_text, name, "recommended", value)) {
          fields.recommended = bool_value_at(object_text, value);
        }
        break;
      case 'l':
        if (!fields.lts && key_at(object_text, name, "lts", value)) {
          fields.lts = bool_value_at(object_text, value);
        }
        break;
      default:
        break;
    }
  }
  return fields;
}

std::optional<std::string_view> find_string_field(std::string_view object_text, std::string_view key) {
  const std::string head = quoted_key(key, "\":\"");
  for (std::size_t start = object_text.find(head); start != std::string_view::npos;
       start = object_text.find(head, start + 1)) {
    if (const std::optional<std::string_view> value = string_value_at(object_text, start + head.size())) {
      return value;
    }
  }
  return std::nullopt;
}

std::optional<bool> find_bool_field(std::string_view object_text, std::string_view key) {
  const std::string head = quoted_key(key, "\":");
  for (std::size_t start = object_text.find(head); start != std::string_view::npos;
       start = object_text.find(head, start + 1)) {
    if (const std::optional<bool> value = bool_value_at(object_text, start + head.size())) {
      return value;
    }
  }
  return std::nullopt;
}

}  // namespace kst
