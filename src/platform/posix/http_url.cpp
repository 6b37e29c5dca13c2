// POSIX back end of crack_http_url (WinHttpCrackUrl does this on Windows):
// scheme, host, port and the path with what follows it, taken apart as
// WinHTTP takes them apart.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/http.h"

namespace kst::platform {

namespace {

bool equals_ignoring_case(std::wstring_view text, std::wstring_view lower) {
  if (text.size() != lower.size()) {
    return false;
  }
  for (std::size_t i = 0; i < text.size(); ++i) {
    wchar_t c = text[i];
    if (c >= L'A' && c <= L'Z') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    if (c != lower[i]) {
      return false;
    }
  }
  return true;
}

// A port written in the URL: decimal digits up to 65535; empty gives the
// scheme's default.
bool parse_port(std::wstring_view text, bool secure, std::uint16_t& port) {
  if (text.empty()) {
    port = secure ? 443 : 80;
    return true;
  }
  unsigned long value = 0;
  for (const wchar_t c : text) {
    if (c < L'0' || c > L'9') {
      return false;
    }
    value = value * 10 + static_cast<unsigned long>(c - L'0');
    if (value > 65535) {
      return false;
    }
  }
  port = static_cast<std::uint16_t>(value);
  return true;
}

}  // namespace

bool crack_http_url(std::wstring_view url, HttpUrl& parts) {
  const std::size_t colon = url.find(L':');
  if (colon == std::wstring_view::npos) {
    return false;
  }
  HttpUrl split;
  const std::wstring_view scheme = url.substr(0, colon);
  if (equals_ignoring_case(scheme, L"https")) {
    split.secure = true;
  } else if (!equals_ignoring_case(scheme, L"http")) {
    return false;
  }
  std::wstring_view rest = url.substr(colon + 1);
  if (rest.substr(0, 2) != L"//") {
    return false;
  }
  rest.remove_prefix(2);

  const std::size_t authority_end = std::min(rest.find_first_of(L"/?#"), rest.size());
  std::wstring_view authority = rest.substr(0, authority_end);
  const std::wstring_view path_and_extra = rest.substr(authority_end);

  // The user name and password are split_http_url's to read.
  const std::size_t at = authority.rfind(L'@');
  if (at != std::wstring_view::npos) {
    authority.remove_prefix(at + 1);
  }
  // A bracketed IPv6 address keeps its brackets; its colons are not a port.
  const std::size_t host_end = authority.rfind(L']');
  const std::size_t port_colon = authority.find(L':', host_end == std::wstring_view::npos ? 0 : host_end);
  std::wstring_view port_text;
  if (port_colon != std::wstring_view::npos) {
    port_text = authority.substr(port_colon + 1);
    authority = authority.substr(0, port_colon);
  }
  if (!parse_port(port_text, split.secure, split.port)) {
    return false;
  }
  split.host.assign(authority);
  split.object_path = path_and_extra.empty() ? std::wstring(L"/") : std::wstring(path_and_extra);
  parts = std::move(split);
  return true;
}

}  // namespace kst::platform
