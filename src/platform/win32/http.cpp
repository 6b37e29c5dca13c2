// Windows back end of the HTTP GET: WinHTTP in synchronous mode, with the
// platform's own time-outs, redirect handling and certificate checks.
#include "platform/http.h"

#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"

// After <windows.h>, which it relies on.
// clang-format off
#include <winhttp.h>
// clang-format on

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

}  // namespace

bool split_http_url(std::wstring_view url, HttpUrl& parts) {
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

// Declared in this order so that the members go request, connection, session.
struct HttpGetRequest::Handles {
  UniqueInternetHandle session;
  UniqueInternetHandle connection;
  UniqueInternetHandle request;
};

HttpGetRequest::HttpGetRequest() : handles_(std::make_unique<Handles>()) {}

HttpGetRequest::~HttpGetRequest() { close(); }

void HttpGetRequest::close() noexcept {
  handles_->request.reset();
  handles_->connection.reset();
  handles_->session.reset();
}

HttpError HttpGetRequest::open(std::wstring_view url, std::wstring_view user_agent) {
  close();
  HttpUrl parts;
  if (!split_http_url(url, parts)) {
    return HttpError::invalid_url;
  }
  const std::wstring agent(user_agent);
  handles_->session.reset(WinHttpOpen(agent.c_str(), WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                      WINHTTP_NO_PROXY_BYPASS, 0));
  if (!handles_->session) {
    return HttpError::session;
  }
  handles_->connection.reset(WinHttpConnect(handles_->session.get(), parts.host.c_str(), parts.port, 0));
  if (!handles_->connection) {
    close();
    return HttpError::connect;
  }
  handles_->request.reset(WinHttpOpenRequest(handles_->connection.get(), L"GET", parts.object_path.c_str(),
                                             nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                             parts.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!handles_->request) {
    close();
    return HttpError::request;
  }
  if (!WinHttpSendRequest(handles_->request.get(), WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA,
                          0, 0, 0) ||
      !WinHttpReceiveResponse(handles_->request.get(), nullptr)) {
    close();
    return HttpError::send_receive;
  }
  return HttpError::none;
}

std::uint32_t HttpGetRequest::status_code() const {
  DWORD status = 0;
  DWORD size = sizeof status;
  // A failed query leaves the status at 0, which no caller accepts.
  WinHttpQueryHeaders(handles_->request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  return status;
}

bool HttpGetRequest::content_length_text(std::wstring& text) const {
  wchar_t buffer[kContentLengthBufferBytes / sizeof(wchar_t)] = {};
  DWORD size = kContentLengthBufferBytes;
  if (!WinHttpQueryHeaders(handles_->request.get(), WINHTTP_QUERY_CONTENT_LENGTH,
                           WINHTTP_HEADER_NAME_BY_INDEX, buffer, &size, WINHTTP_NO_HEADER_INDEX)) {
    return false;
  }
  text.assign(buffer, size / sizeof(wchar_t));
  return true;
}

HttpError HttpGetRequest::bytes_available(std::size_t& count) {
  DWORD available = 0;
  if (!WinHttpQueryDataAvailable(handles_->request.get(), &available)) {
    return HttpError::read_available;
  }
  count = available;
  return HttpError::none;
}

HttpError HttpGetRequest::read(char* buffer, std::size_t size, std::size_t& count) {
  DWORD read = 0;
  const DWORD wanted = size > MAXDWORD ? MAXDWORD : static_cast<DWORD>(size);
  if (!WinHttpReadData(handles_->request.get(), buffer, wanted, &read)) {
    return HttpError::read;
  }
  count = read;
  return HttpError::none;
}

}  // namespace kst::platform
