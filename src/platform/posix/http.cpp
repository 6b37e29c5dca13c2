// POSIX back end of the HTTP GET: libcurl, driven step by step through its
// multi interface so that the body is pulled in pieces the way the Windows
// back end reads it. It mirrors the Windows back end: proxy from the
// environment (environment_proxy decides, not libcurl, so that every
// variable is read the same way), certificates always verified, the proxy's
// own included, redirects followed, HTTP/1.1,
// and the limits of HttpLimits (connect time-out, silence, low speed, an
// overall deadline) watched by the same TransferWatch.
#include "platform/http.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <mutex>
#include <utility>

#include "platform/text.h"
#include "platform/unique_handle.h"

namespace kst::platform {

namespace {

struct CurlMultiTraits {
  using Handle = CURLM*;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { curl_multi_cleanup(handle); }
};

struct CurlEasyTraits {
  using Handle = CURL*;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { curl_easy_cleanup(handle); }
};

struct CurlHeaderListTraits {
  using Handle = curl_slist*;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { curl_slist_free_all(handle); }
};

// An easy handle's transfer inside a multi handle, taken out when it goes.
class CurlTransfer {
 public:
  CurlTransfer() noexcept = default;
  CurlTransfer(CURLM* multi, CURL* easy) noexcept : multi_(multi), easy_(easy) {}
  ~CurlTransfer() { reset(); }
  CurlTransfer(const CurlTransfer&) = delete;
  CurlTransfer& operator=(const CurlTransfer&) = delete;
  CurlTransfer(CurlTransfer&& other) noexcept
      : multi_(std::exchange(other.multi_, nullptr)), easy_(std::exchange(other.easy_, nullptr)) {}
  CurlTransfer& operator=(CurlTransfer&& other) noexcept {
    if (this != &other) {
      reset();
      multi_ = std::exchange(other.multi_, nullptr);
      easy_ = std::exchange(other.easy_, nullptr);
    }
    return *this;
  }
  explicit operator bool() const noexcept { return easy_ != nullptr; }
  void reset() noexcept {
    if (easy_ != nullptr) {
      curl_multi_remove_handle(multi_, easy_);
      multi_ = nullptr;
      easy_ = nullptr;
    }
  }

 private:
  CURLM* multi_ = nullptr;
  CURL* easy_ = nullptr;
};

constexpr long kMaxRedirects = 10;
// Body bytes held between two reads; libcurl is paused beyond this.
constexpr std::size_t kMaxBufferedBytes = std::size_t{256} * 1024;
// The Windows back end reads the header into 128 bytes of UTF-16 text,
// terminator included.
constexpr std::size_t kMaxContentLengthUnits = 63;
constexpr std::size_t kMaxKeptHeaders = 100;
constexpr std::size_t kMaxHeaderValueBytes = 4096;
// How long one wait for the transfer lasts before the limits and the cancel
// token are looked at again.
constexpr int kPollMilliseconds = 100;

// "Name: value" for libcurl's list; false for a name or value that would
// break the request (a line end, or a colon in the name).
bool header_line(const HttpHeader& header, std::string& line) {
  const auto breaks = [](std::wstring_view text, bool name) {
    return text.find_first_of(name ? L"\r\n:" : L"\r\n") != std::wstring_view::npos;
  };
  if (header.name.empty() || breaks(header.name, true) || breaks(header.value, false)) {
    return false;
  }
  line = wide_to_utf8(header.name) + ": " + wide_to_utf8(header.value);
  return true;
}

bool curl_ready() {
  static std::once_flag once;
  static bool ready = false;
  std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  return ready;
}

// Request paths go to the server as written, except for the bytes a request
// line cannot carry (spaces, controls, non-ASCII), which are percent-escaped
// the way WinHTTP escapes them.
std::string escape_object_path(std::wstring_view path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string escaped;
  for (const char byte : wide_to_utf8(path)) {
    const auto value = static_cast<unsigned char>(byte);
    if (value <= 0x20 || value >= 0x7F) {
      escaped += '%';
      escaped += kHex[value >> 4];
      escaped += kHex[value & 0x0F];
    } else {
      escaped += byte;
    }
  }
  return escaped;
}

// Errors that mean the connection ended before the body was complete.
bool ends_body_early(CURLcode result) {
  return result == CURLE_PARTIAL_FILE || result == CURLE_RECV_ERROR || result == CURLE_GOT_NOTHING;
}

}  // namespace

struct HttpGetRequest::Handles {
  // The session is the multi handle, the connection the easy handle bound to
  // one host and port, the request the easy handle's transfer in the session.
  // Declared so that they go request, connection, session, then the headers
  // the connection was using.
  UniqueHandle<CurlHeaderListTraits> headers;
  UniqueHandle<CurlMultiTraits> session;
  UniqueHandle<CurlEasyTraits> connection;
  CurlTransfer request;

  // Filled by libcurl's callbacks while the transfer is driven.
  bool headers_complete = false;
  bool saw_location = false;
  bool has_content_length = false;
  std::string content_length;
  // The final response's headers, names in lower case; at most
  // kMaxKeptHeaders, none longer than kMaxHeaderValueBytes.
  std::vector<std::pair<std::string, std::string>> response_headers;
  const CancelToken* cancel = nullptr;
  bool cancelled = false;
  std::string body;  // bytes received and not read yet, from body_start on
  std::size_t body_start = 0;
  bool paused = false;
  bool finished = false;
  CURLcode result = CURLE_OK;
  std::wstring failure;  // why the last step failed, for the log
  bool timed_out = false;
  TransferWatch watch;
  std::wstring proxy;  // as shown; empty for a direct request

  std::size_t buffered() const { return body.size() - body_start; }

  static std::size_t header_callback(char* data, std::size_t size, std::size_t count, void* context) {
    static_cast<Handles*>(context)->on_header_line(std::string_view(data, size * count));
    return size * count;
  }

  static std::size_t write_callback(char* data, std::size_t size, std::size_t count, void* context) {
    return static_cast<Handles*>(context)->on_body_bytes(data, size * count);
  }

  static int connected_callback(void* context, char*, char*, int, int) {
    // The connection stands; from here on the server must keep sending.
    static_cast<Handles*>(context)->watch.connected();
    return CURL_PREREQFUNC_OK;
  }

  void close() noexcept {
    request.reset();
    connection.reset();
    session.reset();
    headers.reset();
  }

  void on_header_line(std::string_view line) {
    watch.received(line.size());
    if (line.substr(0, 5) == "HTTP/") {
      // A new response begins (after an interim answer or a redirect).
      has_content_length = false;
      content_length.clear();
      response_headers.clear();
      saw_location = false;
      return;
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
      line.remove_suffix(1);
    }
    if (line.empty()) {
      long status = 0;
      curl_easy_getinfo(connection.get(), CURLINFO_RESPONSE_CODE, &status);
      // libcurl follows a redirect that names its target; the response after
      // it is the one the caller sees.
      const bool followed = status >= 300 && status < 400 && saw_location;
      headers_complete = status >= 200 && !followed;
      return;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
      return;
    }
    std::string name(line.substr(0, colon));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) {
      value.remove_prefix(1);
    }
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) {
      value.remove_suffix(1);
    }
    if (name == "location") {
      saw_location = true;
    } else if (name == "content-length") {
      has_content_length = true;
      content_length.assign(value);
    }
    if (response_headers.size() < kMaxKeptHeaders && value.size() <= kMaxHeaderValueBytes) {
      response_headers.emplace_back(std::move(name), std::string(value));
    }
  }

  std::size_t on_body_bytes(const char* data, std::size_t size) {
    headers_complete = true;
    if (buffered() >= kMaxBufferedBytes) {
      // libcurl keeps these bytes and hands them over again after unpausing.
      paused = true;
      return CURL_WRITEFUNC_PAUSE;
    }
    watch.received(size);
    if (body_start > 0) {
      body.erase(0, body_start);
      body_start = 0;
    }
    body.append(data, size);
    return size;
  }

  // Runs the transfer until done() holds, the transfer ends, or a limit is
  // passed. False on a limit (timed_out set) or a failure of libcurl itself.
  template <typename Done>
  bool drive(Done done) {
    while (!done() && !finished) {
      int running = 0;
      if (curl_multi_perform(session.get(), &running) != CURLM_OK) {
        failure = L"libcurl failed to drive the transfer";
        return false;
      }
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(session.get(), &queued)) {
        if (message->msg == CURLMSG_DONE) {
          finished = true;
          result = message->data.result;
        }
      }
      if (done() || finished) {
        break;
      }
      if (cancel_requested(cancel)) {
        failure = L"the request was cancelled";
        cancelled = true;
        return false;
      }
      if (std::wstring passed = watch.limit_passed(); !passed.empty()) {
        failure = std::move(passed);
        timed_out = true;
        return false;
      }
      curl_multi_poll(session.get(), nullptr, 0, kPollMilliseconds, nullptr);
    }
    return true;
  }
};

namespace {

// The system's certificate authorities, or the bundle named by CURL_CA_BUNDLE
// as for the curl tool. Verification itself is never switched off.
// The same holds for a proxy reached over TLS.
bool set_certificate_options(CURL* connection) {
  bool ok = curl_easy_setopt(connection, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(connection, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
            curl_easy_setopt(connection, CURLOPT_PROXY_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(connection, CURLOPT_PROXY_SSL_VERIFYHOST, 2L) == CURLE_OK;
  if (const char* bundle = std::getenv("CURL_CA_BUNDLE"); bundle != nullptr && *bundle != '\0') {
    ok = ok && curl_easy_setopt(connection, CURLOPT_CAINFO, bundle) == CURLE_OK &&
         curl_easy_setopt(connection, CURLOPT_PROXY_CAINFO, bundle) == CURLE_OK;
  }
  return ok;
}

// The proxy environment_proxy chose, or none. Both options are always set:
// left unset, libcurl would read the variables again by rules of its own
// (http_proxy in lower case only, no ports in no_proxy).
bool set_proxy_options(CURL* connection, const std::string& proxy) {
  return curl_easy_setopt(connection, CURLOPT_PROXY, proxy.c_str()) == CURLE_OK &&
         curl_easy_setopt(connection, CURLOPT_NOPROXY, "") == CURLE_OK &&
         // The tunnel's own answer ("200 Connection established") is not the
         // server's response.
         curl_easy_setopt(connection, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK;
}

// The kind for a transfer that failed before the server's response: the
// proxy's answer to CONNECT when it refused the tunnel.
HttpError tunnel_failure(CURL* connection, const std::wstring& proxy, std::wstring& failure) {
  long answer = 0;
  if (proxy.empty() || curl_easy_getinfo(connection, CURLINFO_HTTP_CONNECTCODE, &answer) != CURLE_OK ||
      answer < 300) {
    return HttpError::send_receive;
  }
  failure = L"the proxy server " + proxy + L" answered HTTP " + std::to_wstring(answer) +
            L" when asked to connect to the server";
  return answer == 407 ? HttpError::proxy_authentication : HttpError::proxy_refused;
}

}  // namespace

HttpGetRequest::HttpGetRequest() : handles_(std::make_unique<Handles>()) {}

HttpGetRequest::~HttpGetRequest() { close(); }

void HttpGetRequest::close() noexcept { handles_->close(); }

HttpError HttpGetRequest::open(std::wstring_view url, std::wstring_view user_agent, const HttpLimits& limits,
                               const HttpRequestExtras& extras) {
  close();
  *handles_ = Handles{};
  Handles& h = *handles_;
  h.watch = TransferWatch(limits);
  h.cancel = extras.cancel;
  note_proxy_of_last_failure({});
  HttpUrl parts;
  if (!split_http_url(url, parts)) {
    return HttpError::invalid_url;
  }
  const std::string proxy = wide_to_utf8(environment_proxy(parts));
  if (!proxy.empty()) {
    h.proxy = shown_proxy(utf8_to_wide(proxy));
  }
  if (curl_ready()) {
    h.session.reset(curl_multi_init());
  }
  if (!h.session) {
    return HttpError::session;
  }

  h.connection.reset(curl_easy_init());
  CURL* const connection = h.connection.get();
  const std::string target = std::string(parts.secure ? "https://" : "http://") + wide_to_utf8(parts.host) +
                             ":" + std::to_string(parts.port) + escape_object_path(parts.object_path);
  if (connection == nullptr || curl_easy_setopt(connection, CURLOPT_URL, target.c_str()) != CURLE_OK) {
    close();
    return HttpError::connect;
  }

  // Basic authentication from the URL's user name and password, sent with
  // the first request as curl does; libcurl keeps it to this host when it
  // follows a redirect.
  const std::string user_name = wide_to_utf8(parts.user_name);
  const std::string password = wide_to_utf8(parts.password);
  if (parts.has_credentials &&
      (curl_easy_setopt(connection, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC)) != CURLE_OK ||
       curl_easy_setopt(connection, CURLOPT_USERNAME, user_name.c_str()) != CURLE_OK ||
       curl_easy_setopt(connection, CURLOPT_PASSWORD, password.c_str()) != CURLE_OK)) {
    close();
    return HttpError::request;
  }

  const std::string agent = wide_to_utf8(user_agent);
  // No header of its own beyond the User-Agent (libcurl would add Accept).
  h.headers.reset(curl_slist_append(nullptr, "Accept:"));
  for (const HttpHeader& header : extras.headers) {
    // Appending keeps the list's head; only a failure returns null.
    std::string line;
    if (!h.headers || !header_line(header, line) ||
        curl_slist_append(h.headers.get(), line.c_str()) == nullptr) {
      close();
      return HttpError::request;
    }
  }
  const bool configured =
      h.headers && curl_easy_setopt(connection, CURLOPT_HTTPHEADER, h.headers.get()) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_USERAGENT, agent.c_str()) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_REDIR_PROTOCOLS_STR, parts.secure ? "https" : "http,https") ==
          CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_MAXREDIRS, kMaxRedirects) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_PATH_AS_IS, 1L) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_CONNECTTIMEOUT_MS,
                       static_cast<long>(limits.connect_timeout.count())) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_NOSIGNAL, 1L) == CURLE_OK && set_certificate_options(connection) &&
      set_proxy_options(connection, proxy) &&
      curl_easy_setopt(connection, CURLOPT_HEADERFUNCTION, Handles::header_callback) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_HEADERDATA, &h) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_WRITEFUNCTION, Handles::write_callback) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_WRITEDATA, &h) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_PREREQFUNCTION, Handles::connected_callback) == CURLE_OK &&
      curl_easy_setopt(connection, CURLOPT_PREREQDATA, &h) == CURLE_OK;
  if (!configured || curl_multi_add_handle(h.session.get(), connection) != CURLM_OK) {
    close();
    return HttpError::request;
  }
  h.request = CurlTransfer(h.session.get(), connection);
  h.watch.start();

  const bool waited = h.drive([&h] { return h.headers_complete; });
  if (h.finished && h.result == CURLE_OK) {
    h.headers_complete = true;
  }
  if (!waited || !h.headers_complete) {
    HttpError kind = h.cancelled   ? HttpError::cancelled
                     : h.timed_out ? HttpError::timed_out
                                   : HttpError::send_receive;
    if (h.finished && h.result != CURLE_OK) {
      h.failure = bytes_to_wide(curl_easy_strerror(h.result));
      kind = tunnel_failure(connection, h.proxy, h.failure);
    }
    close();
    if (kind == HttpError::proxy_authentication || kind == HttpError::proxy_refused) {
      note_proxy_of_last_failure(h.proxy);
    }
    return kind;
  }
  // Over plain HTTP the proxy's 407 arrives as the response itself. Only a
  // proxy sends it, one the network puts in the way unasked included, as
  // the Windows back end takes it too.
  if (status_code() == 407) {
    h.failure = (h.proxy.empty() ? std::wstring(L"the proxy server") : L"the proxy server " + h.proxy) +
                L" answered HTTP 407";
    close();
    note_proxy_of_last_failure(h.proxy);
    return HttpError::proxy_authentication;
  }
  return HttpError::none;
}

std::wstring HttpGetRequest::failure_reason() const {
  const Handles& h = *handles_;
  if (h.proxy.empty() || h.failure.empty() || h.failure.find(h.proxy) != std::wstring::npos) {
    return h.failure;
  }
  return h.failure + L" (through the proxy server " + h.proxy + L")";
}

std::wstring HttpGetRequest::proxy() const { return handles_->proxy; }

std::uint32_t HttpGetRequest::status_code() const {
  long status = 0;
  if (!handles_->connection ||
      curl_easy_getinfo(handles_->connection.get(), CURLINFO_RESPONSE_CODE, &status) != CURLE_OK ||
      status < 0) {
    return 0;
  }
  return static_cast<std::uint32_t>(status);
}

bool HttpGetRequest::content_length_text(std::wstring& text) const {
  if (!handles_->has_content_length || handles_->content_length.size() > kMaxContentLengthUnits) {
    return false;
  }
  text = bytes_to_wide(handles_->content_length);
  return true;
}

bool HttpGetRequest::header_text(std::wstring_view name, std::wstring& text) const {
  std::string wanted = wide_to_utf8(name);
  std::transform(wanted.begin(), wanted.end(), wanted.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const auto& headers = handles_->response_headers;
  for (auto header = headers.rbegin(); header != headers.rend(); ++header) {
    if (header->first == wanted) {
      text = bytes_to_wide(header->second);
      return true;
    }
  }
  return false;
}

HttpError HttpGetRequest::bytes_available(std::size_t& count) {
  Handles& h = *handles_;
  if (!h.request) {
    return HttpError::read_available;
  }
  if (h.buffered() == 0 && h.paused) {
    h.paused = false;
    h.watch.resume();  // the time spent paused was the reader's, not the server's
    if (curl_easy_pause(h.connection.get(), CURLPAUSE_CONT) != CURLE_OK) {
      return HttpError::read_available;
    }
  }
  if (!h.drive([&h] { return h.buffered() > 0 || h.paused; })) {
    return h.cancelled   ? HttpError::cancelled
           : h.timed_out ? HttpError::timed_out
                         : HttpError::read_available;
  }
  if (h.buffered() == 0 && h.finished && h.result != CURLE_OK) {
    h.failure = bytes_to_wide(curl_easy_strerror(h.result));
    return ends_body_early(h.result) ? HttpError::incomplete : HttpError::read_available;
  }
  count = h.buffered();
  return HttpError::none;
}

HttpError HttpGetRequest::read(char* buffer, std::size_t size, std::size_t& count) {
  Handles& h = *handles_;
  if (!h.request) {
    return HttpError::read;
  }
  count = std::min(size, h.buffered());
  std::copy_n(h.body.data() + h.body_start, count, buffer);
  h.body_start += count;
  return HttpError::none;
}

}  // namespace kst::platform
