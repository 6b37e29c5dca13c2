// Windows back end of the HTTP GET: WinHTTP in synchronous mode, with the
// platform's own time-outs, redirect handling and certificate checks, and
// the system's proxy settings (automatic configuration included).
#include "platform/http.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/win32/user_proxy.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"

// After <windows.h>, which it relies on.
// clang-format off
#include <winhttp.h>
// clang-format on

// Windows 8.1 and later; older MinGW headers lack it.
#ifndef WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY
#define WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY 4
#endif

namespace kst::platform {

namespace {

struct InternetHandleTraits {
  using Handle = HINTERNET;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { WinHttpCloseHandle(handle); }
};
using UniqueInternetHandle = UniqueHandle<InternetHandleTraits>;

// WinHTTP reads the Content-Length header into a buffer of 128 bytes.
constexpr DWORD kContentLengthBufferBytes = 128;
// A longer header value counts as none.
constexpr std::size_t kMaxHeaderValueUnits = 4096;

}  // namespace

bool crack_http_url(std::wstring_view url, HttpUrl& parts) {
  const std::wstring text(url);
  URL_COMPONENTS components{};
  components.dwStructSize = sizeof components;
  // Non-zero lengths with null pointers ask for pointers into the URL itself.
  components.dwHostNameLength = static_cast<DWORD>(-1);
  components.dwUrlPathLength = static_cast<DWORD>(-1);
  components.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(text.c_str(), static_cast<DWORD>(text.size()), 0, &components)) {
    return false;
  }
  HttpUrl split;
  split.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
  if (components.lpszHostName != nullptr) {
    split.host.assign(components.lpszHostName, components.dwHostNameLength);
  }
  // The port written in the URL, or the scheme's default when there is none.
  split.port = components.nPort;
  if (components.lpszUrlPath != nullptr) {
    split.object_path.assign(components.lpszUrlPath, components.dwUrlPathLength);
  }
  if (components.lpszExtraInfo != nullptr) {
    split.object_path.append(components.lpszExtraInfo, components.dwExtraInfoLength);
  }
  if (split.object_path.empty()) {
    split.object_path = L"/";
  }
  parts = std::move(split);
  return true;
}

// Closed by close(): the interruption, the request, the connection, the
// session.
struct HttpGetRequest::Handles {
  UniqueInternetHandle session;
  UniqueInternetHandle connection;
  // The request handle is held apart: a cancel request closes it from
  // another thread, which is how WinHTTP ends a blocking call.
  std::atomic<HINTERNET> request{nullptr};
  std::atomic<bool> cancelled{false};
  std::unique_ptr<CancelToken::Interruption> interruption;
  DWORD last_error = 0;       // of the step that failed last
  std::wstring limit_passed;  // when a limit of the watch ended the transfer
  TransferWatch watch;
  // The session resolves the system's proxy settings itself.
  bool automatic_proxy = false;
  std::wstring proxy;         // as shown; empty for direct or when only WinHTTP knows it
  std::wstring proxy_answer;  // what the proxy answered when it turned the request down

  HINTERNET current_request() const noexcept { return request.load(); }

  void close_request() noexcept {
    if (HINTERNET open_request = request.exchange(nullptr)) {
      WinHttpCloseHandle(open_request);
    }
  }

  // Records why a step failed and answers with its kind.
  HttpError failed(HttpError kind) {
    last_error = GetLastError();
    if (cancelled.load()) {
      return HttpError::cancelled;
    }
    return last_error == ERROR_WINHTTP_TIMEOUT ? HttpError::timed_out : kind;
  }

  // Asks the watch whether to give up; records why.
  bool over_limit() {
    limit_passed = watch.limit_passed();
    return !limit_passed.empty();
  }
};

namespace {

DWORD milliseconds_of(std::chrono::milliseconds span) {
  return static_cast<DWORD>(std::max<std::chrono::milliseconds::rep>(span.count(), 1));
}

// The longest one blocking receive may wait: the silence allowed, and never
// beyond the whole request's deadline.
std::chrono::milliseconds longest_receive_wait(const HttpLimits& limits) {
  std::chrono::milliseconds wait = limits.silence_timeout;
  if (limits.deadline.count() > 0) {
    wait = std::min(wait, limits.deadline);
  }
  return wait;
}

// WinHTTP's own time-outs cover what one blocking call may wait: resolving
// and connecting, then each send and each receive.
bool set_timeouts(HINTERNET session, const HttpLimits& limits) {
  const auto connect = static_cast<int>(milliseconds_of(limits.connect_timeout));
  const auto wait = static_cast<int>(milliseconds_of(longest_receive_wait(limits)));
  return WinHttpSetTimeouts(session, connect, connect, wait, wait) != FALSE;
}

// Waiting for the response's headers has a time-out of its own.
bool set_response_timeout(HINTERNET request, const HttpLimits& limits) {
  DWORD wait = milliseconds_of(longest_receive_wait(limits));
  return WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &wait, sizeof(wait)) != FALSE;
}

// The connection ended before the whole body arrived.
bool ends_body_early(DWORD error) {
  return error == ERROR_WINHTTP_CONNECTION_ERROR || error == ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
}

// A session that resolves the system's proxy settings for each request,
// automatic configuration (WPAD, a PAC script) included, where WinHTTP can
// (Windows 8.1 and later); else one with WinHTTP's own default proxy, which
// the current user's settings then override per request (use_user_proxy).
HINTERNET open_session(const std::wstring& agent, bool& automatic) {
  automatic = automatic_proxy_allowed();
  if (automatic) {
    if (HINTERNET session = WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                                        WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0)) {
      return session;
    }
  }
  automatic = false;
  return WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                     WINHTTP_NO_PROXY_BYPASS, 0);
}

// The URL as the proxy script sees it: no credentials.
std::wstring script_url(const HttpUrl& parts) {
  const bool bare_ipv6 = parts.host.find(L':') != std::wstring::npos && parts.host.front() != L'[';
  const std::wstring host = bare_ipv6 ? L"[" + parts.host + L"]" : parts.host;
  return std::wstring(parts.secure ? L"https://" : L"http://") + host + L":" + std::to_wstring(parts.port) +
         parts.object_path;
}

// The proxy the current user's settings give the request, as shown; empty
// when they name none (or cannot be read).
std::wstring user_proxy_shown(HINTERNET session, const HttpUrl& parts) {
  UserProxySettings settings;
  if (!read_user_proxy_settings(settings)) {
    return {};
  }
  return route_proxy_shown(user_proxy_route(session, script_url(parts), settings).proxy, parts.secure);
}

// Whether the request's answer came over TLS (the server's certificate is
// known).
bool has_tls_session(HINTERNET request) {
  WINHTTP_CERTIFICATE_INFO info{};
  DWORD size = sizeof info;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SECURITY_CERTIFICATE_STRUCT, &info, &size)) {
    return false;
  }
  // The strings are the caller's to free.
  for (LPWSTR text : {info.lpszSubjectInfo, info.lpszIssuerInfo, info.lpszProtocolName,
                      info.lpszSignatureAlgName, info.lpszEncryptionAlgName}) {
    if (text != nullptr) {
      LocalFree(text);
    }
  }
  return true;
}

// The current user's proxy for the request, where the session does not
// resolve it itself; shown names it. Settings that cannot be read leave
// WinHTTP's default, which is direct unless the machine's WinHTTP proxy is
// set. False only when the proxy found cannot be set.
bool use_user_proxy(HINTERNET session, HINTERNET request, const HttpUrl& parts, std::wstring& shown) {
  UserProxySettings settings;
  if (!read_user_proxy_settings(settings)) {
    return true;
  }
  ProxyRoute route = user_proxy_route(session, script_url(parts), settings);
  if (route.proxy.empty()) {
    return true;
  }
  WINHTTP_PROXY_INFO info{};
  info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
  info.lpszProxy = route.proxy.data();
  info.lpszProxyBypass = route.bypass.empty() ? nullptr : route.bypass.data();
  if (!WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof info)) {
    return false;
  }
  shown = route_proxy_shown(route.proxy, parts.secure);
  return true;
}

// Whether the response is the proxy's refusal: a 407, which only a proxy
// sends, or, for a secure request, an answer that came without a TLS
// session (the proxy's own answer to CONNECT), which is known only where
// the proxy is. Names the proxy (shown) and says what it answered.
HttpError proxy_refusal(HINTERNET session, HINTERNET request, std::uint32_t status, const HttpUrl& parts,
                        std::wstring& shown, std::wstring& answer) {
  const bool asks_password = status == 407;
  const bool refused =
      !asks_password && parts.secure && !shown.empty() && status >= 300 && !has_tls_session(request);
  if (!asks_password && !refused) {
    return HttpError::none;
  }
  if (shown.empty()) {
    shown = user_proxy_shown(session, parts);
  }
  answer = (shown.empty() ? std::wstring(L"the proxy server") : L"the proxy server " + shown) +
           L" answered HTTP " + std::to_wstring(status) +
           (refused ? L" when asked to connect to the server" : L"");
  note_proxy_of_last_failure(shown);
  return asks_password ? HttpError::proxy_authentication : HttpError::proxy_refused;
}

}  // namespace

HttpGetRequest::HttpGetRequest() : handles_(std::make_unique<Handles>()) {}

HttpGetRequest::~HttpGetRequest() { close(); }

void HttpGetRequest::close() noexcept {
  // First the interruption, so that no cancel request closes a handle now.
  handles_->interruption.reset();
  handles_->close_request();
  handles_->connection.reset();
  handles_->session.reset();
}

namespace {

// The headers in WinHTTP's form, "Name: value" lines each ended by CR LF;
// false for a name or value that would break the request.
bool header_lines(const std::vector<HttpHeader>& headers, std::wstring& lines) {
  for (const HttpHeader& header : headers) {
    if (header.name.empty() || header.name.find_first_of(L"\r\n:") != std::wstring::npos ||
        header.value.find_first_of(L"\r\n") != std::wstring::npos) {
      return false;
    }
    lines += header.name + L": " + header.value + L"\r\n";
  }
  return true;
}

}  // namespace

HttpError HttpGetRequest::open(std::wstring_view url, std::wstring_view user_agent, const HttpLimits& limits,
                               const HttpRequestExtras& extras) {
  close();
  handles_->cancelled = false;
  handles_->last_error = 0;
  handles_->limit_passed.clear();
  handles_->proxy.clear();
  handles_->proxy_answer.clear();
  handles_->watch = TransferWatch(limits);
  note_proxy_of_last_failure({});
  HttpUrl parts;
  if (!split_http_url(url, parts)) {
    return HttpError::invalid_url;
  }
  handles_->session.reset(open_session(std::wstring(user_agent), handles_->automatic_proxy));
  if (!handles_->session || !set_timeouts(handles_->session.get(), limits)) {
    const HttpError kind = handles_->failed(HttpError::session);
    close();
    return kind;
  }
  handles_->connection.reset(WinHttpConnect(handles_->session.get(), parts.host.c_str(), parts.port, 0));
  if (!handles_->connection) {
    const HttpError kind = handles_->failed(HttpError::connect);
    close();
    return kind;
  }
  std::wstring extra_lines;
  if (!header_lines(extras.headers, extra_lines)) {
    close();
    return HttpError::request;
  }
  handles_->request.store(WinHttpOpenRequest(handles_->connection.get(), L"GET", parts.object_path.c_str(),
                                             nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             parts.secure ? WINHTTP_FLAG_SECURE : 0));
  if (handles_->current_request() == nullptr || !set_response_timeout(handles_->current_request(), limits)) {
    const HttpError kind = handles_->failed(HttpError::request);
    close();
    return kind;
  }
  if (!handles_->automatic_proxy &&
      !use_user_proxy(handles_->session.get(), handles_->current_request(), parts, handles_->proxy)) {
    const HttpError kind = handles_->failed(HttpError::request);
    close();
    return kind;
  }
  // Basic credentials set before the request is sent go with it at once
  // (no round trip for a challenge); WinHTTP keeps them to this server.
  if (parts.has_credentials && !WinHttpSetCredentials(handles_->current_request(), WINHTTP_AUTH_TARGET_SERVER,
                                                      WINHTTP_AUTH_SCHEME_BASIC, parts.user_name.c_str(),
                                                      parts.password.c_str(), nullptr)) {
    const HttpError kind = handles_->failed(HttpError::request);
    close();
    return kind;
  }
  Handles* const handles = handles_.get();
  handles_->interruption = std::make_unique<CancelToken::Interruption>(extras.cancel, [handles] {
    handles->cancelled = true;
    handles->close_request();
  });
  handles_->watch.start();
  if (!WinHttpSendRequest(handles_->current_request(),
                          extra_lines.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : extra_lines.c_str(),
                          static_cast<DWORD>(extra_lines.size()), WINHTTP_NO_REQUEST_DATA, 0, 0, 0)) {
    const HttpError kind = handles_->failed(HttpError::send_receive);
    close();
    return kind;
  }
  handles_->watch.connected();
  if (!WinHttpReceiveResponse(handles_->current_request(), nullptr)) {
    const HttpError kind = handles_->failed(HttpError::send_receive);
    close();
    return kind;
  }
  handles_->watch.received(1);  // the headers
  if (handles_->over_limit()) {
    close();
    return HttpError::timed_out;
  }
  if (const HttpError refused = proxy_refusal(handles_->session.get(), handles_->current_request(),
                                              status_code(), parts, handles_->proxy, handles_->proxy_answer);
      refused != HttpError::none) {
    close();
    return refused;
  }
  return HttpError::none;
}

std::wstring HttpGetRequest::failure_reason() const {
  const Handles& h = *handles_;
  if (!h.proxy_answer.empty()) {
    return h.proxy_answer;
  }
  std::wstring reason = !h.limit_passed.empty() ? h.limit_passed
                        : h.last_error == 0     ? std::wstring()
                                                : L"WinHTTP error " + std::to_wstring(h.last_error);
  if (!reason.empty() && !h.proxy.empty()) {
    reason += L" (through the proxy server " + h.proxy + L")";
  }
  return reason;
}

std::wstring HttpGetRequest::proxy() const { return handles_->proxy; }

std::uint32_t HttpGetRequest::status_code() const {
  DWORD status = 0;
  DWORD size = sizeof status;
  // A failed query leaves the status at 0, which no caller accepts.
  WinHttpQueryHeaders(handles_->current_request(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  return status;
}

bool HttpGetRequest::content_length_text(std::wstring& text) const {
  wchar_t buffer[kContentLengthBufferBytes / sizeof(wchar_t)] = {};
  DWORD size = kContentLengthBufferBytes;
  if (!WinHttpQueryHeaders(handles_->current_request(), WINHTTP_QUERY_CONTENT_LENGTH,
                           WINHTTP_HEADER_NAME_BY_INDEX, buffer, &size, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  text.assign(buffer, size / sizeof(wchar_t));
  return true;
}

bool HttpGetRequest::header_text(std::wstring_view name, std::wstring& text) const {
  const std::wstring wanted(name);
  std::vector<wchar_t> buffer(kMaxHeaderValueUnits + 1);
  DWORD size = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
  if (!WinHttpQueryHeaders(handles_->current_request(), WINHTTP_QUERY_CUSTOM, wanted.c_str(), buffer.data(),
                           &size, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  text.assign(buffer.data(), size / sizeof(wchar_t));
  return true;
}

HttpError HttpGetRequest::bytes_available(std::size_t& count) {
  if (handles_->cancelled.load()) {
    return HttpError::cancelled;
  }
  if (handles_->over_limit()) {
    return HttpError::timed_out;
  }
  DWORD available = 0;
  if (!WinHttpQueryDataAvailable(handles_->current_request(), &available)) {
    const HttpError kind = handles_->failed(HttpError::read_available);
    return ends_body_early(handles_->last_error) ? HttpError::incomplete : kind;
  }
  handles_->watch.received(available);
  // A server that drips passes the speed limit between two small reads.
  if (available > 0 && handles_->over_limit()) {
    return HttpError::timed_out;
  }
  count = available;
  return HttpError::none;
}

HttpError HttpGetRequest::read(char* buffer, std::size_t size, std::size_t& count) {
  DWORD read = 0;
  const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  if (!WinHttpReadData(handles_->current_request(), buffer, wanted, &read)) {
    const HttpError kind = handles_->failed(HttpError::read);
    return ends_body_early(handles_->last_error) ? HttpError::incomplete : kind;
  }
  count = read;
  return HttpError::none;
}

}  // namespace kst::platform
