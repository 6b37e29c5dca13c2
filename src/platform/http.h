#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cancel_token.h"

// A thin synchronous HTTP(S) GET: the manifest request and the archive
// download are both written over it. It reports which step failed as a kind;
// each caller turns the kind into its own text.
namespace kst::platform {

enum class HttpError {
  none,
  invalid_url,     // the URL cannot be split
  session,         // no HTTP session
  connect,         // no connection handle for the host and port
  request,         // no request handle
  send_receive,    // sending the request or receiving the response failed
  read_available,  // asking how many body bytes can be read failed
  read,            // reading body bytes failed
  incomplete,      // the connection ended before the whole body arrived
  timed_out,       // a limit of HttpLimits was passed
  cancelled,       // the cancel token asked to stop
  // The proxy answered 407: it wants a user name and password the request
  // did not have (or had wrong).
  proxy_authentication,
  // The proxy refused to open the tunnel to the server (its own status, such
  // as 403 or 502): the server was never reached.
  proxy_refused,
};

// One header sent with a request.
struct HttpHeader {
  std::wstring name;
  std::wstring value;
};

// What a request may carry beyond its URL and limits.
struct HttpRequestExtras {
  std::vector<HttpHeader> headers;
  // Looked at while the request waits; a request to stop ends the wait at
  // once and the step returns cancelled.
  const CancelToken* cancel = nullptr;
};

// How long a transfer may take. A server that does not answer, stops
// sending, sends too slowly or takes too long in all is given up on.
struct HttpLimits {
  // To resolve the host name and connect.
  std::chrono::milliseconds connect_timeout{60000};
  // Of complete silence once connected: no header and no body byte arrives.
  std::chrono::milliseconds silence_timeout{30000};
  // A server that drips: fewer than low_speed_bytes_per_second on average
  // over a whole low_speed_window.
  std::uint32_t low_speed_bytes_per_second = 1024;
  std::chrono::milliseconds low_speed_window{60000};
  // For the whole request, body included; zero for no limit.
  std::chrono::milliseconds deadline{0};
};

// Watches a transfer against its limits; both back ends feed it the bytes as
// they arrive and ask it whether to give up.
class TransferWatch {
 public:
  using Clock = std::chrono::steady_clock;

  TransferWatch() = default;
  explicit TransferWatch(const HttpLimits& limits);

  // The request begins now: the deadline counts from here.
  void start();
  // The connection stands: from now on the server must keep sending.
  void connected();
  // Bytes (of the headers or the body) arrived.
  void received(std::size_t bytes);
  // The reader paused the transfer and takes it up again: the time it spent
  // is not the server's.
  void resume();
  // Why to give up now, in words for the log; empty while within the limits.
  std::wstring limit_passed() const;

 private:
  HttpLimits limits_;
  bool connected_ = false;
  Clock::time_point started_{};
  Clock::time_point last_byte_{};
  Clock::time_point window_start_{};
  std::uint64_t window_bytes_ = 0;
};

// What a request needs from a URL. Nothing is decoded or escaped.
struct HttpUrl {
  bool secure = false;  // the scheme is https
  std::wstring host;
  // The port written in the URL, else 443 for https and 80 for http.
  std::uint16_t port = 0;
  // The URL's path followed by its query (and fragment) as written, or "/"
  // when both are empty.
  std::wstring object_path;
  // A user name and password written before "@" ("http://user:pw@host"),
  // percent-escapes decoded: sent as HTTP Basic authentication, as browsers
  // and other clients do, and never shown (see redacted_url).
  bool has_credentials = false;
  std::wstring user_name;
  std::wstring password;
};

// The URL as it may be shown or written to the log: a user name and password
// before "@" become "***" ("http://***@host:8080/x"); anything else is left
// as it is, text that is no URL included.
std::wstring redacted_url(std::wstring_view url);

// Splits an http or https URL. False for anything else, and in every build
// for a URL no request can be sent to: an empty host, a host holding a blank
// or a control character, or port 0.
[[nodiscard]] bool split_http_url(std::wstring_view url, HttpUrl& parts);

// The back end's own split (WinHttpCrackUrl on Windows), before the checks
// that every build makes the same way; split_http_url is both.
[[nodiscard]] bool crack_http_url(std::wstring_view url, HttpUrl& parts);

// Whether a no_proxy list sends a request to host:port directly. The list is
// separated by commas (blanks around entries ignored); "*" alone matches
// every host; an entry names a host and its subdomains, a leading "." or
// "*." changing nothing; "host:port" ("[v6]:port") matches that port only;
// "a.b.c.d/n" matches IPv4 addresses in that block. Names compare in any
// case.
bool no_proxy_matches(std::wstring_view no_proxy, std::wstring_view host, std::uint16_t port);

// The proxy the environment names for a URL, as written (credentials
// included), or empty for a direct request: https_proxy for https URLs,
// http_proxy for http URLs, then all_proxy; each lower case first, then
// upper case, an empty value counting as unset. no_proxy (then NO_PROXY)
// sends the listed hosts directly.
std::wstring environment_proxy(const HttpUrl& url);

// A proxy as it is shown: with its scheme ("http://" when none is written),
// without a trailing "/", credentials as redacted_url hides them.
std::wstring shown_proxy(std::wstring_view proxy);

// The proxy (as shown_proxy gives it) through which this thread's last
// request failed with proxy_authentication or proxy_refused; empty when the
// last request failed otherwise or succeeded. The callers' texts name it
// from here: they get the kind alone.
std::wstring proxy_of_last_failure();
// Set by the back ends on every open().
void note_proxy_of_last_failure(std::wstring proxy);

// A Content-Length header's value: leading blanks skipped, then decimal digits
// up to the first other character. Nothing when there are no digits; a
// number too large stays at the largest value.
std::optional<std::uint64_t> parse_content_length(std::wstring_view text);

// One GET request. Every handle it opens is closed, newest first (request,
// connection, session), by close() or when the object goes.
class HttpGetRequest {
 public:
  HttpGetRequest();
  ~HttpGetRequest();
  HttpGetRequest(const HttpGetRequest&) = delete;
  HttpGetRequest& operator=(const HttpGetRequest&) = delete;

  // Splits the URL, opens the session (with the user agent and the proxy
  // the system or the environment names for the URL), connects, opens the request, sends it and waits for the
  // response's headers, within the limits (which hold for the reads too).
  // Returns the first step that failed.
  [[nodiscard]] HttpError open(std::wstring_view url, std::wstring_view user_agent,
                               const HttpLimits& limits = HttpLimits(),
                               const HttpRequestExtras& extras = HttpRequestExtras());

  // The response's status code; 0 when it cannot be read.
  std::uint32_t status_code() const;

  // The Content-Length header's text as sent; false when there is none.
  bool content_length_text(std::wstring& text) const;

  // The value of the final response's header of that name (any case), as
  // sent; false when there is none. A value of more than 4,096 bytes counts
  // as none.
  bool header_text(std::wstring_view name, std::wstring& text) const;

  // How many body bytes can be read now; 0 at the end of the body. A
  // connection that drops part-way through the body, a body that breaks the
  // transfer encoding and a server that stops sending are failures.
  [[nodiscard]] HttpError bytes_available(std::size_t& count);

  // Reads up to size bytes of the body; count says how many were read.
  [[nodiscard]] HttpError read(char* buffer, std::size_t size, std::size_t& count);

  // Closes the request, the connection and the session, in that order.
  void close() noexcept;

  // Why the last step failed, in words for the log (the system's error);
  // empty when there is nothing to add to the kind. It names the proxy when
  // the request went through one.
  std::wstring failure_reason() const;

  // The proxy the last open() went through, as shown_proxy gives it; empty
  // for a direct request (or one whose proxy only the system knows).
  std::wstring proxy() const;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace kst::platform
