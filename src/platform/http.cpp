// What both HTTP back ends share: the checks on a split URL and the reading
// of a Content-Length header.
#include "platform/http.h"

#include <algorithm>
#include <limits>
#include <string>

#include "platform/text.h"

namespace kst::platform {

namespace {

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

}  // namespace

bool split_http_url(std::wstring_view url, HttpUrl& parts) {
  HttpUrl split;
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
  if (bytes == 0) {
    return;
  }
  const Clock::time_point now = Clock::now();
  last_byte_ = now;
  window_bytes_ += bytes;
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
    return std::to_wstring(span.count() / 1000) + L"." + std::to_wstring(span.count() % 1000 / 100) + L" s";
  };
  if (limits_.deadline.count() > 0 && now - started_ >= limits_.deadline) {
    return L"the request took longer than " + in_seconds(limits_.deadline);
  }
  if (!connected_) {
    return {};  // the connect time-out of the back end applies
  }
  if (now - last_byte_ >= limits_.silence_timeout) {
    return L"the server sent nothing for " + in_seconds(limits_.silence_timeout);
  }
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
