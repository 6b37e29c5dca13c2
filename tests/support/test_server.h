#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kst::testing {

// The HTTP(S) fixture server of tests/servers/test_server.py, seen from a test
// program. CTest starts one for the whole run (see tests/servers/servers.cmake);
// its folder holds the ports it listens on and the files it serves.
//
// Published bytes are served under every origin at
//   /files/<name>      whole, with Content-Length
//   /chunked/<name>    chunked, without Content-Length
//   /truncated/<name>  full Content-Length, half the bytes, then the connection closes
//   /slow/<name>       in 8 pieces 150 ms apart
// and /status/<code>, /redirect/<code>/<path> and /echo answer as the script says.
class TestServer {
 public:
  // The run's server: <build>/test-servers, for a test program in
  // <build>/tests/<suite>. The first call also makes the process trust the
  // test authority (see trust_test_authority), before any TLS request: Wine
  // reads its root store once, when the first certificate is checked.
  static const TestServer& shared();

  // A server whose state folder is given (a benchmark may start its own).
  explicit TestServer(std::wstring state_folder);

  // The ports file was read: the server is listening.
  bool running() const { return http_port_ != 0; }

  // "http://127.0.0.1:<port>" and the two TLS origins: one whose certificate
  // the test authority signed, one whose certificate is self-signed.
  std::wstring http_origin() const;
  std::wstring https_origin() const;
  std::wstring untrusted_https_origin() const;

  // The HTTP proxies ("http://127.0.0.1:<port>"): one that passes requests
  // on, one that wants the password "proxy-secret" (answering 407 without
  // it), one that refuses everything with 403.
  std::wstring proxy_origin() const;
  std::wstring auth_proxy_origin() const;
  std::wstring refusing_proxy_origin() const;

  // Makes bytes available under name (which may hold "/"), replacing earlier
  // ones at once: a request never sees half a file. False on failure.
  bool publish(std::wstring_view name, std::string_view bytes) const;

  // The lines of STATE/requests.log (see test_server.py) that hold text:
  // the range requests the server received for a name.
  std::vector<std::string> noted_requests(std::string_view text) const;

  // The lines of STATE/proxy.log that hold text: "<proxy> <method> <target>
  // <user>" for each request a proxy received.
  std::vector<std::string> noted_proxy_requests(std::string_view text) const;

  // Whether this process trusts the test authority for HTTPS (see
  // trust_test_authority): false on a real Windows machine.
  bool authority_trusted() const { return authority_trusted_; }

 private:
  // PEM file of the test authority.
  std::wstring authority_certificate_path() const;

  // Makes this test process trust the test authority for HTTPS: natively
  // through CURL_CA_BUNDLE, under Wine by adding it to the current user's
  // root store of the build's own Wine prefix. False where that is not done
  // (a real Windows machine, whose trust store a test must not change).
  bool trust_test_authority() const;

  std::wstring state_folder_;
  std::uint16_t http_port_ = 0;
  std::uint16_t https_port_ = 0;
  std::uint16_t untrusted_https_port_ = 0;
  std::uint16_t proxy_port_ = 0;
  std::uint16_t auth_proxy_port_ = 0;
  std::uint16_t refusing_proxy_port_ = 0;
  bool authority_trusted_ = false;
};

// A name no other test of the run uses: the suite's and the test's names.
std::wstring unique_test_file_name(std::wstring_view suffix);

}  // namespace kst::testing
