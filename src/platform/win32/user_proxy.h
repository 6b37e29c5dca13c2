#pragma once

#include <string>
#include <string_view>

#include "platform/win32/windows_api.h"

// After <windows.h>, which it relies on.
// clang-format off
#include <winhttp.h>
// clang-format on

// The current user's proxy settings (the system's Internet options) and the
// proxy they give one request. WinHTTP resolves these itself in a session
// opened for the automatic proxy; this is the way where that is not
// available (before Windows 8.1, and under Wine).
namespace kst::platform {

struct UserProxySettings {
  bool auto_detect = false;      // find a proxy script on the network (WPAD)
  std::wstring auto_config_url;  // the proxy script (PAC) to run, if any
  std::wstring proxy;            // "host:port", or "http=host:port;https=host:port"
  std::wstring bypass;           // hosts reached directly: "<local>;*.example.com"
};

// Reads the settings; false when they cannot be read (having none is read).
bool read_user_proxy_settings(UserProxySettings& settings);

// The proxy for one request, in WinHTTP's own form (for WINHTTP_PROXY_INFO);
// an empty proxy for a direct request.
struct ProxyRoute {
  std::wstring proxy;
  std::wstring bypass;
};

// Asks the proxy script (found or named) first, through the session, as
// browsers do; the named proxy when there is no script or it cannot be run.
ProxyRoute user_proxy_route(HINTERNET session, std::wstring_view url, const UserProxySettings& settings);

// The proxy of a WinHTTP proxy list that an https (secure) or http request
// goes to, as shown_proxy gives it: the entry for its scheme, else the first
// entry for every scheme. Empty when there is none.
std::wstring route_proxy_shown(std::wstring_view list, bool secure);

// Whether new sessions may resolve the proxy themselves (where WinHTTP can);
// true unless turned off. Tests turn it off to take the way of systems
// without it.
bool automatic_proxy_allowed();
void allow_automatic_proxy(bool allowed);

}  // namespace kst::platform
