// What both HTTP back ends share: the checks on a split URL and the reading
// of a Content-Length header.
#include "platform/http.h"

#include <algorithm>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>

#include "platform/environment.h"
#include "platform/text.h"

namespace kst::platform {

namespace {

// A host is refused when it is empty or holds any blank, control character or DEL.
bool usable_host(std::wstring_view host) {
  if (host.empty()) {
    return false;
  }
  for (const wchar_t c : host) {
    if (c <= L' ' || c == 0x7F) {
      return false;
    }
  }
  return true;
}

// Where the user name and password of a URL lie: from after "//" to the
// last "@" of the authority. False when the URL has none.
bool find_credentials(std::wstring_view url, std::size_t& start, std::size_t& at) {
  const std::size_t slashes = url.find(L"://");
  if (slashes == std::wstring_view::npos) {
    return false;
  }
  start = slashes + 3;
  const std::size_t authority_end = std::min(url.find_first_of(L"/?#", start), url.size());
  const std::size_t found = url.substr(start, authority_end - start).rfind(L'@');
  if (found == std::wstring_view::npos) {
    return false;
  }
  at = start + found;
  return true;
}

int hex_value(wchar_t c) {
  if (c >= L'0' && c <= L'9') {
    return c - L'0';
  }
  if (c >= L'a' && c <= L'f') {
    return c - L'a' + 10;
  }
  if (c >= L'A' && c <= L'F') {
    return c - L'A' + 10;
  }
  return -1;
}

// Percent-escapes decoded to bytes, read as UTF-8.
std::wstring percent_decoded(std::wstring_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A "%" counts only with two hex digits after it, so "%4" at the end stays as written. Every
    // other character is re-encoded as UTF-8, so decoded bytes and plain text form one byte
    // string: "a%C3%A9" gives "aé".
    if (text[i] == L'%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
        hex_value(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
      i += 2;
    } else {
      bytes += wide_to_utf8(text.substr(i, 1));
    }
  }
  return utf8_to_wide(bytes);
}

// ASCII-only case folding: letters outside A to Z compare exactly.
wchar_t lower(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool same_text_any_case(std::wstring_view a, std::wstring_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](wchar_t x, wchar_t y) { return lower(x) == lower(y); });
}

std::wstring_view trimmed_blanks(std::wstring_view text) {
  while (!text.empty() && (text.front() == L' ' || text.front() == L'\t')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (text.back() == L' ' || text.back() == L'\t')) {
    text.remove_suffix(1);
  }
  return text;
}

// "[::1]" and "::1" name the same host; "example.com." and "example.com" too.
std::wstring_view bare_host(std::wstring_view host) {
  if (host.size() >= 2 && host.front() == L'[' && host.back() == L']') {
    host = host.substr(1, host.size() - 2);
  }
  if (!host.empty() && host.back() == L'.') {
    host.remove_suffix(1);
  }
  return host;
}

// At most five digits, so the value stays below 100000 and cannot overflow before it is compared
// with largest. "65536" against 65535 fails.
bool read_number(std::wstring_view text, std::uint32_t largest, std::uint32_t& value) {
  if (text.empty() || text.size() > 5) {
    return false;
  }
  value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') {
      return false;
    }
    value = value * 10 + static_cast<std::uint32_t>(c - L'0');
  }
  return value <= largest;
}

// A dotted IPv4 address, exactly four decimal parts.
bool read_ipv4(std::wstring_view text, std::uint32_t& address) {
  address = 0;
  for (int part = 0; part < 4; ++part) {
    // The first three parts end at a dot, the last at the end of the text. In "1.2.3.4.5" the last
    // part "4.5" is no number, so the address fails.
    const std::size_t dot = part < 3 ? text.find(L'.') : text.size();
    std::uint32_t value = 0;
    if (dot == std::wstring_view::npos || !read_number(text.substr(0, dot), 255, value)) {
      return false;
    }
    address = (address << 8) | value;
    text.remove_prefix(part < 3 ? dot + 1 : dot);
  }
  return text.empty();
}

bool in_ipv4_block(std::wstring_view block, std::wstring_view host) {
  const std::size_t slash = block.find(L'/');
  std::uint32_t network = 0;
  std::uint32_t bits = 0;
  std::uint32_t address = 0;
  // The host must itself be a dotted IPv4 address, so a host name never falls in a block. The
  // prefix length may be 0 to 32.
  if (!read_ipv4(block.substr(0, slash), network) || !read_number(block.substr(slash + 1), 32, bits) ||
      !read_ipv4(host, address)) {
    return false;
  }
  // /24 gives 0xFFFFFF00. /0 is taken apart because shifting a 32-bit value by 32 is undefined.
  const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
  return (network & mask) == (address & mask);
}

// One entry of a no_proxy list against a host (brackets and trailing dot
// already gone) and port.
bool entry_matches(std::wstring_view entry, std::wstring_view host, std::uint16_t port) {
  // "*" turns the proxy off for every host.
  if (entry == L"*") {
    return true;
  }
  // Any entry with a "/" is read only as an IPv4 block.
  if (entry.find(L'/') != std::wstring_view::npos) {
    return in_ipv4_block(entry, host);
  }
  // The port, when the entry names one: after "]" for an IPv6 address, or
  // after the only colon of anything else (a bare IPv6 address has several).
  std::wstring_view name = entry;
  std::wstring_view port_text;
  if (!name.empty() && name.front() == L'[') {
    const std::size_t close = name.find(L']');
    if (close == std::wstring_view::npos) {
      return false;
    }
    // After "]" only ":port" may follow, so "[::1]x" matches nothing.
    if (close + 1 < name.size()) {
      if (name[close + 1] != L':') {
        return false;
      }
      port_text = name.substr(close + 2);
    }
    name = name.substr(0, close + 1);
  } else if (const std::size_t colon = name.find(L':');
             colon != std::wstring_view::npos && name.find(L':', colon + 1) == std::wstring_view::npos) {
    port_text = name.substr(colon + 1);
    name = name.substr(0, colon);
  }
  // An entry without a port matches every port. One with a port needs a number up to 65535 equal
  // to port.
  if (!port_text.empty()) {
    std::uint32_t wanted = 0;
    if (!read_number(port_text, 65535, wanted) || wanted != port) {
      return false;
    }
  }
  // "*.example.com", ".example.com" and "example.com" end up as the same name and match alike.
  if (name.substr(0, 2) == L"*.") {
    name.remove_prefix(2);
  } else if (!name.empty() && name.front() == L'.') {
    name.remove_prefix(1);
  }
  name = bare_host(name);
  // An entry left empty after stripping, such as "." or "*." or the text between two commas,
  // matches nothing.
  if (name.empty()) {
    return false;
  }
  // Beyond an exact match, "example.com" matches "a.example.com" but not "badexample.com", because
  // the character before the name must be a dot.
  if (same_text_any_case(name, host)) {
    return true;
  }
  // A subdomain: the host ends with "." and the name.
  return host.size() > name.size() && host[host.size() - name.size() - 1] == L'.' &&
         same_text_any_case(host.substr(host.size() - name.size()), name);
}

// The first of the variables that is set and not empty.
std::wstring first_set(std::initializer_list<const wchar_t*> names) {
  for (const wchar_t* name : names) {
    if (std::optional<std::wstring> value = read_environment_variable(name); value && !value->empty()) {
      return *value;
    }
  }
  return {};
}

// Each thread keeps its own value. proxy_of_last_failure returns only what
// note_proxy_of_last_failure set on the same thread.
thread_local std::wstring last_failed_proxy;

}  // namespace

bool no_proxy_matches(std::wstring_view no_proxy, std::wstring_view host, std::uint16_t port) {
  // Brackets and a trailing dot are stripped from the host once, so every entry compares against
  // the bare form.
  host = bare_host(host);
  while (!no_proxy.empty()) {
    // Entries are split at commas and trimmed of blanks. The last entry has no comma, so its
    // remove_prefix empties the list and ends the loop.
    const std::size_t comma = std::min(no_proxy.find(L','), no_proxy.size());
    if (entry_matches(trimmed_blanks(no_proxy.substr(0, comma)), host, port)) {
      return true;
    }
    no_proxy.remove_prefix(std::min(comma + 1, no_proxy.size()));
  }
  return false;
}

std::wstring environment_proxy(const HttpUrl& url) {
  // An https URL reads https_proxy and then HTTPS_PROXY, a plain one the http pair. The all_proxy
  // pair is the fallback for both. The lowercase name wins when both are set. An empty result
  // means no proxy.
  std::wstring proxy =
      url.secure ? first_set({L"https_proxy", L"HTTPS_PROXY"}) : first_set({L"http_proxy", L"HTTP_PROXY"});
  if (proxy.empty()) {
    proxy = first_set({L"all_proxy", L"ALL_PROXY"});
  }
  if (proxy.empty() || no_proxy_matches(first_set({L"no_proxy", L"NO_PROXY"}), url.host, url.port)) {
    return {};
  }
  return proxy;
}

std::wstring shown_proxy(std::wstring_view proxy) {
  std::wstring shown =
      proxy.find(L"://") == std::wstring_view::npos ? L"http://" + std::wstring(proxy) : std::wstring(proxy);
  const std::size_t authority = shown.find(L"://") + 3;
  while (shown.size() > authority && shown.back() == L'/') {
    shown.pop_back();
  }
  return redacted_url(shown);
}

std::wstring proxy_of_last_failure() { return last_failed_proxy; }

void note_proxy_of_last_failure(std::wstring proxy) { last_failed_proxy = std::move(proxy); }

bool split_http_url(std::wstring_view url, HttpUrl& parts) {
  HttpUrl split;
  // Only a local copy is filled until every check passes, so parts is untouched on failure. A port
  // of 0 is refused.
  if (!crack_http_url(url, split) || !usable_host(split.host) || split.port == 0) {
    return false;
  }
  std::size_t start = 0;
  std::size_t at = 0;
  split.has_credentials = find_credentials(url, start, at);
  split.user_name.clear();
  split.password.clear();
  if (split.has_credentials) {
    const std::wstring_view credentials = url.substr(start, at - start);
    const std::size_t colon = credentials.find(L':');
    split.user_name = percent_decoded(credentials.substr(0, colon));
    if (colon != std::wstring_view::npos) {
      split.password = percent_decoded(credentials.substr(colon + 1));
    }
  }
  parts = std::move(split);
  return true;
}

std::wstring redacted_url(std::wstring_view url) {
  std::size_t start = 0;
  std::size_t at = 0;
  if (!find_credentials(url, start, at)) {
    return std::wstring(url);
  }
  return std::wstring(url.substr(0, start)) + L"***" + std::wstring(url.substr(at));
}

std::optional<std::uint64_t> parse_content_length(std::wstring_view text) {
  std::size_t i = 0;
  // Leading blanks are skipped and a digit must follow. Digits are read up to the first non-digit
  // and the rest is ignored, so "12abc" gives 12.
  while (i < text.size() && (text[i] == L' ' || text[i] == L'\t')) {
    ++i;
  }
  if (i == text.size() || text[i] < L'0' || text[i] > L'9') {
    return std::nullopt;
  }
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t value = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    const auto digit = static_cast<std::uint64_t>(text[i] - L'0');
    // value * 10 + digit exceeds the maximum exactly when value > (max - digit) / 10. A number
    // that overflows clamps to the maximum instead of failing.
    if (value > (kMax - digit) / 10) {
      return kMax;
    }
    value = value * 10 + digit;
  }
  return value;
}

TransferWatch::TransferWatch(const HttpLimits& limits) : limits_(limits) { start(); }

void TransferWatch::start() {
  started_ = Clock::now();
  connected_ = false;
  // Starting and connecting both reset the silence and low-speed windows, so neither counts the
  // time spent before connection.
  resume();
}

void TransferWatch::connected() {
  connected_ = true;
  resume();
}

void TransferWatch::resume() {
  last_byte_ = Clock::now();
  window_start_ = last_byte_;
  window_bytes_ = 0;
}

void TransferWatch::received(std::size_t bytes) {
  // Zero bytes neither refresh the silence timer nor add to the window.
  if (bytes == 0) {
    return;
  }
  const Clock::time_point now = Clock::now();
  last_byte_ = now;
  window_bytes_ += bytes;
  // needed is bytes a second times the window in ms over 1000: 1000 B/s over 10000 ms needs 10000
  // bytes. A full window short of that stays open, so limit_passed can report it.
  if (now - window_start_ >= limits_.low_speed_window) {
    // A window that reached its share starts the next one.
    const auto needed = static_cast<std::uint64_t>(limits_.low_speed_bytes_per_second) *
                        static_cast<std::uint64_t>(limits_.low_speed_window.count()) / 1000;
    if (window_bytes_ >= needed) {
      window_start_ = now;
      window_bytes_ = 0;
    }
  }
}

std::wstring TransferWatch::limit_passed() const {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const Clock::time_point now = Clock::now();
  const auto in_seconds = [](milliseconds span) {
    // Whole seconds and one tenth, truncated: 2550 ms gives "2.5 s".
    return std::to_wstring(span.count() / 1000) + L"." + std::to_wstring(span.count() % 1000 / 100) + L" s";
  };
  // The checks run in order: deadline (off when zero or less), then nothing more before
  // connection, then silence, then low speed. An empty result means no limit was passed.
  if (limits_.deadline.count() > 0 && now - started_ >= limits_.deadline) {
    return L"the request took longer than " + in_seconds(limits_.deadline);
  }
  if (!connected_) {
    return {};  // the connect time-out of the back end applies
  }
  if (now - last_byte_ >= limits_.silence_timeout) {
    return L"the server sent nothing for " + in_seconds(limits_.silence_timeout);
  }
  // Low speed is judged only once a full window has passed since window_start_.
  if (now - window_start_ >= limits_.low_speed_window) {
    const auto needed = static_cast<std::uint64_t>(limits_.low_speed_bytes_per_second) *
                        static_cast<std::uint64_t>(limits_.low_speed_window.count()) / 1000;
    if (window_bytes_ < needed) {
      return L"the server sent " + std::to_wstring(window_bytes_) + L" bytes in " +
             in_seconds(duration_cast<milliseconds>(now - window_start_)) + L", less than " +
             std::to_wstring(limits_.low_speed_bytes_per_second) + L" bytes a second";
    }
  }
  return {};
}

}  // namespace kst::platform
