#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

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
};

// Splits an http or https URL. False for anything else.
[[nodiscard]] bool split_http_url(std::wstring_view url, HttpUrl& parts);

// One GET request. Every handle it opens is closed, newest first (request,
// connection, session), by close() or when the object goes.
class HttpGetRequest {
 public:
  HttpGetRequest();
  ~HttpGetRequest();
  HttpGetRequest(const HttpGetRequest&) = delete;
  HttpGetRequest& operator=(const HttpGetRequest&) = delete;

  // Splits the URL, opens the session (with the user agent and the system's
  // default proxy), connects, opens the request, sends it and waits for the
  // response's headers. Returns the first step that failed.
  [[nodiscard]] HttpError open(std::wstring_view url, std::wstring_view user_agent);

  // The response's status code; 0 when it cannot be read.
  std::uint32_t status_code() const;

  // The Content-Length header's text as sent; false when there is none.
  bool content_length_text(std::wstring& text) const;

  // How many body bytes can be read now; 0 at the end of the body. A
  // connection that drops part-way through the body ends the body here.
  [[nodiscard]] HttpError bytes_available(std::size_t& count);

  // Reads up to size bytes of the body; count says how many were read.
  [[nodiscard]] HttpError read(char* buffer, std::size_t size, std::size_t& count);

  // Closes the request, the connection and the session, in that order.
  void close() noexcept;

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

}  // namespace kst::platform
