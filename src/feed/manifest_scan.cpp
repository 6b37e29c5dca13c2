#include "feed/manifest_scan.h"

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

std::optional<std::string_view> find_channel_text(std::string_view body, std::string_view key) {
  // Only the first occurrence of the key matters: a later one could use only
  // the brackets after it, each of which the first one tried already.
  const std::string head = quoted_key(key, "\":");
  const std::size_t start = body.find(head);
  if (start == std::string_view::npos) {
    return std::nullopt;
  }
  // Each "[" in turn, nearest first; it opens the channel when a "]" follows
  // it on the same line. The first "]" or line break after a bracket is
  // looked for once for all brackets before it.
  std::size_t stop = std::string_view::npos;
  bool stop_known = false;
  for (std::size_t open = body.find('[', start + head.size()); open != std::string_view::npos;
       open = body.find('[', open + 1)) {
    if (!stop_known || stop <= open) {
      stop = body.find_first_of("]\r\n", open + 1);
      stop_known = true;
    }
    if (stop == std::string_view::npos) {
      return std::nullopt;
    }
    if (body[stop] == ']') {
      return body.substr(open + 1, stop - open - 1);
    }
  }
  return std::nullopt;
}

std::vector<std::string_view> find_object_texts(std::string_view channel_text) {
  std::vector<std::string_view> objects;
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = channel_text.find('{', from);
    if (open == std::string_view::npos) {
      return objects;
    }
    const std::size_t brace = channel_text.find_first_of("{}", open + 1);
    if (brace == std::string_view::npos) {
      return objects;
    }
    if (channel_text[brace] == '}') {
      objects.push_back(channel_text.substr(open, brace - open + 1));
      from = brace + 1;
    } else {
      from = brace;  // an inner "{": the object may begin there
    }
  }
}

std::optional<std::string_view> find_string_field(std::string_view object_text, std::string_view key) {
  const std::string head = quoted_key(key, "\":\"");
  for (std::size_t start = object_text.find(head); start != std::string_view::npos;
       start = object_text.find(head, start + 1)) {
    const std::size_t value_start = start + head.size();
    const std::size_t end =
        platform::find_quoted_value_end(object_text, value_start, [](std::size_t) { return true; });
    if (end != std::string_view::npos) {
      return object_text.substr(value_start, end - value_start);
    }
  }
  return std::nullopt;
}

std::optional<bool> find_bool_field(std::string_view object_text, std::string_view key) {
  const std::string head = quoted_key(key, "\":");
  for (std::size_t start = object_text.find(head); start != std::string_view::npos;
       start = object_text.find(head, start + 1)) {
    const std::string_view value = object_text.substr(start + head.size());
    if (value.substr(0, 4) == "true") {
      return true;
    }
    if (value.substr(0, 5) == "false") {
      return false;
    }
  }
  return std::nullopt;
}

}  // namespace kst
