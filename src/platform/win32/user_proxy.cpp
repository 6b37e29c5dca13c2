/*
 * Reads the current user's Internet proxy settings through WinHTTP and picks the proxy for one
 * request. A proxy script, either detected on the network or named by URL, is asked first through
 * the caller's session; the statically named proxy and bypass list are the fallback. Every string
 * WinHTTP returns is wrapped in an owning handle at once, so GlobalFree runs on every return path.
 * route_proxy_shown picks out of a WinHTTP proxy list the entry that applies to an http or https
 * request. A process-wide atomic flag, true until turned off, records whether sessions may resolve
 * the proxy themselves.
 */
#include "platform/win32/user_proxy.h"

#include <algorithm>
#include <atomic>

#include "platform/http.h"
#include "platform/unique_handle.h"

namespace kst::platform {

namespace {

// The strings WinHTTP hands over in its proxy structures are the caller's to
// free with GlobalFree.
struct GlobalStringTraits {
  using Handle = LPWSTR;
  // A null string is the only "none"; GlobalFree is never called on it.
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { GlobalFree(handle); }
};
using UniqueGlobalString = UniqueHandle<GlobalStringTraits>;

// Atomic, so any thread may read or set it without a lock.
std::atomic<bool> automatic_allowed{true};

// WinHTTP leaves absent settings null; these come back as empty strings.
std::wstring text_of(const UniqueGlobalString& text) {
  return text ? std::wstring(text.get()) : std::wstring();
}

// The route the proxy script gives url; false when there is no script to
// ask or it cannot be found or run.
bool scripted_route(HINTERNET session, std::wstring_view url, const UserProxySettings& settings,
                    ProxyRoute& route) {
  // Zero-initialised, so dwFlags stays 0 when neither source is set, and the function returns
  // before any network lookup.
  WINHTTP_AUTOPROXY_OPTIONS options{};
  if (settings.auto_detect) {
    options.dwFlags |= WINHTTP_AUTOPROXY_AUTO_DETECT;
    // Both discovery methods are tried: DHCP and DNS.
    options.dwAutoDetectFlags = WINHTTP_AUTO_DETECT_TYPE_DHCP | WINHTTP_AUTO_DETECT_TYPE_DNS_A;
  }
  if (!settings.auto_config_url.empty()) {
    options.dwFlags |= WINHTTP_AUTOPROXY_CONFIG_URL;
    // Points into settings, which outlives the WinHttpGetProxyForUrl call.
    options.lpszAutoConfigUrl = settings.auto_config_url.c_str();
  }
  if (options.dwFlags == 0) {
    return false;
  }
  // A script behind a server that asks who the user is gets the user's logon.
  options.fAutoLogonIfChallenged = TRUE;
  const std::wstring target(url);
  WINHTTP_PROXY_INFO info{};
  if (!WinHttpGetProxyForUrl(session, target.c_str(), &options, &info)) {
    return false;
  }
  // Both strings are owned before anything else is done, so they are freed whatever access type
  // came back.
  const UniqueGlobalString proxy(info.lpszProxy);
  const UniqueGlobalString bypass(info.lpszProxyBypass);
  // The route is reset first: for any access type other than a named proxy, such as direct, it
  // stays empty, which means a direct request.
  route = ProxyRoute{};
  if (info.dwAccessType == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    route.proxy = text_of(proxy);
    route.bypass = text_of(bypass);
  }
  return true;
}

// wanted is in lower case.
bool starts_with_any_case(std::wstring_view text, std::wstring_view wanted) {
  // The length check comes first so std::equal never reads past text. Only A to Z are folded, so
  // "HTTPS=h" matches wanted "https=".
  return text.size() >= wanted.size() &&
         std::equal(wanted.begin(), wanted.end(), text.begin(), [](wchar_t lower, wchar_t c) {
           return lower == (c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c);
         });
}

}  // namespace

bool automatic_proxy_allowed() { return automatic_allowed.load(); }

void allow_automatic_proxy(bool allowed) { automatic_allowed.store(allowed); }

bool read_user_proxy_settings(UserProxySettings& settings) {
  WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
  if (!WinHttpGetIEProxyConfigForCurrentUser(&config)) {
    return false;
  }
  // All three strings are owned before use, so each is freed on return.
  const UniqueGlobalString auto_config_url(config.lpszAutoConfigUrl);
  const UniqueGlobalString proxy(config.lpszProxy);
  const UniqueGlobalString bypass(config.lpszProxyBypass);
  // BOOL to bool: any non-zero value is true.
  settings.auto_detect = config.fAutoDetect != FALSE;
  settings.auto_config_url = text_of(auto_config_url);
  settings.proxy = text_of(proxy);
  settings.bypass = text_of(bypass);
  return true;
}

ProxyRoute user_proxy_route(HINTERNET session, std::wstring_view url, const UserProxySettings& settings) {
  ProxyRoute route;
  // The script's answer wins even when it is an empty (direct) route.
  if (scripted_route(session, url, settings, route)) {
    return route;
  }
  return ProxyRoute{settings.proxy, settings.bypass};
}

// Entries are split on ';' or space. For "http=a:80;https=b:443 c:8" with secure true, "http=a:80"
// fails the prefix test ('a' against 's'), "https=b:443" matches and gives shown_proxy("b:443").
// With only "c:8", which has no '=', it is kept as the any-scheme entry and returned at the end. A
// bare "https=" is skipped, because an entry must be longer than the prefix.
std::wstring route_proxy_shown(std::wstring_view list, bool secure) {
  const std::wstring_view wanted = secure ? L"https=" : L"http=";
  std::wstring_view any_scheme;
  while (!list.empty()) {
    // With no separator left, find_first_of gives npos and min turns it into the rest of the list.
    const std::size_t end = std::min(list.find_first_of(L"; "), list.size());
    const std::wstring_view entry = list.substr(0, end);
    // Skips the separator too; min stops at the end when the last entry had none.
    list.remove_prefix(std::min(end + 1, list.size()));
    if (entry.empty()) {
      continue;
    }
    const std::size_t equals = entry.find(L'=');
    if (equals == std::wstring_view::npos) {
      if (any_scheme.empty()) {
        any_scheme = entry;
      }
    } else if (entry.size() > wanted.size() && starts_with_any_case(entry, wanted)) {
      return shown_proxy(entry.substr(wanted.size()));
    }
  }
  // Only the first scheme-less entry counts; later ones are ignored.
  return any_scheme.empty() ? std::wstring() : shown_proxy(any_scheme);
}

}  // namespace kst::platform
