// What both HTTP back ends share: the checks on a split URL and the reading
// of a Content-Length header.
#include "platform/http.h"

#include <algorithm>
#include <limits>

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

}  // namespace

bool split_http_url(std::wstring_view url, HttpUrl& parts) {
  HttpUrl split;
  if (!crack_http_url(url, split) || !usable_host(split.host) || split.port == 0) {
    return false;
  }
  parts = std::move(split);
  return true;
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
