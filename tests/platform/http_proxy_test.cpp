#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/http.h"
#include "platform/text.h"
#include "support/proxy_environment.h"
#include "support/test_server.h"

#ifdef _WIN32
#include "platform/win32/user_proxy.h"
#endif

namespace kst::platform {
namespace {

using kst::testing::ProxyEnvironment;
using kst::testing::TestServer;

std::string utf8(std::wstring_view text) { return wide_to_utf8(text); }

TEST(NoProxyMatches, FollowsTheListAsUsersWriteIt) {
  struct Case {
    const wchar_t* list;
    const wchar_t* host;
    std::uint16_t port;
    bool direct;
  };
  const Case cases[] = {
      {L"", L"example.com", 443, false},
      {L"*", L"anything.example", 80, true},
      {L"example.com", L"example.com", 443, true},
      {L"example.com", L"files.example.com", 443, true},
      {L"example.com", L"badexample.com", 443, false},
      {L"example.com", L"example.com.evil", 443, false},
      {L".example.com", L"example.com", 443, true},
      {L".example.com", L"a.b.example.com", 443, true},
      {L"*.example.com", L"a.example.com", 443, true},
      {L"EXAMPLE.com", L"Files.Example.COM", 443, true},
      {L"example.com.", L"example.com", 443, true},
      {L"other.org, example.com ,x", L"example.com", 443, true},
      {L"other.org,,x", L"example.com", 443, false},
      {L"example.com:8443", L"example.com", 8443, true},
      {L"example.com:8443", L"example.com", 443, false},
      {L"example.com:", L"example.com", 443, true},
      {L"example.com:port", L"example.com", 443, false},
      {L"127.0.0.1", L"127.0.0.1", 8080, true},
      {L"127.0.0.1", L"27.0.0.1", 8080, false},
      {L"10.0.0.0/8", L"10.20.30.40", 80, true},
      {L"10.0.0.0/8", L"11.0.0.1", 80, false},
      {L"192.168.1.0/24", L"192.168.1.77", 80, true},
      {L"192.168.1.0/24", L"192.168.2.1", 80, false},
      {L"0.0.0.0/0", L"8.8.8.8", 80, true},
      {L"10.0.0.0/33", L"10.0.0.1", 80, false},
      {L"10.0.0.0/8", L"ten.example", 80, false},
      {L"::1", L"[::1]", 80, true},
      {L"[::1]", L"[::1]", 80, true},
      {L"[::1]:8080", L"[::1]", 8080, true},
      {L"[::1]:8080", L"[::1]", 80, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.direct, no_proxy_matches(c.list, c.host, c.port))
        << "list '" << utf8(c.list) << "' host " << utf8(c.host) << " port " << c.port;
  }
}

// Only the POSIX back end reads these; Windows has no case in variable names.
#ifndef _WIN32
TEST(EnvironmentProxy, TakesTheSchemesVariableInEitherCaseLowerCaseFirst) {
  struct Case {
    std::vector<std::pair<const wchar_t*, std::wstring>> values;
    const wchar_t* url;
    const wchar_t* proxy;
  };
  const Case cases[] = {
      {{}, L"https://example.com/x", L""},
      {{{L"https_proxy", L"http://a:1"}}, L"https://example.com/x", L"http://a:1"},
      {{{L"HTTPS_PROXY", L"http://b:2"}}, L"https://example.com/x", L"http://b:2"},
      {{{L"https_proxy", L"http://a:1"}, {L"HTTPS_PROXY", L"http://b:2"}},
       L"https://example.com/x",
       L"http://a:1"},
      // An empty value counts as unset.
      {{{L"https_proxy", L""}, {L"HTTPS_PROXY", L"http://b:2"}}, L"https://example.com/x", L"http://b:2"},
      {{{L"https_proxy", L"http://a:1"}}, L"http://example.com/x", L""},
      {{{L"http_proxy", L"http://c:3"}}, L"http://example.com/x", L"http://c:3"},
      {{{L"HTTP_PROXY", L"http://d:4"}}, L"http://example.com/x", L"http://d:4"},
      {{{L"http_proxy", L"http://c:3"}}, L"https://example.com/x", L""},
      {{{L"all_proxy", L"http://e:5"}}, L"https://example.com/x", L"http://e:5"},
      {{{L"ALL_PROXY", L"http://e:5"}, {L"http_proxy", L"http://c:3"}},
       L"http://example.com/x",
       L"http://c:3"},
      {{{L"https_proxy", L"http://a:1"}, {L"no_proxy", L"example.com"}}, L"https://example.com/x", L""},
      {{{L"https_proxy", L"http://a:1"}, {L"NO_PROXY", L".example.com"}}, L"https://www.example.com/x", L""},
      {{{L"https_proxy", L"http://a:1"}, {L"no_proxy", L"other.org"}, {L"NO_PROXY", L"example.com"}},
       L"https://example.com/x",
       L"http://a:1"},
      {{{L"https_proxy", L"http://a:1"}, {L"no_proxy", L"example.com:8443"}},
       L"https://example.com/x",
       L"http://a:1"},
  };
  for (const Case& c : cases) {
    const ProxyEnvironment environment(c.values);
    HttpUrl url;
    ASSERT_TRUE(split_http_url(c.url, url));
    EXPECT_EQ(c.proxy, environment_proxy(url)) << utf8(c.url) << " with " << c.values.size() << " variables";
  }
}

#endif

TEST(ShownProxy, HasASchemeAndNoCredentials) {
  EXPECT_EQ(L"http://proxy.example:3128", shown_proxy(L"proxy.example:3128"));
  EXPECT_EQ(L"http://proxy.example:3128", shown_proxy(L"http://proxy.example:3128/"));
  EXPECT_EQ(L"http://***@proxy.example:3128", shown_proxy(L"http://user:secret@proxy.example:3128"));
  EXPECT_EQ(L"https://proxy.example", shown_proxy(L"https://proxy.example"));
  // Only slashes after the address go; the scheme's stay.
  EXPECT_EQ(L"http://", shown_proxy(L""));
  EXPECT_EQ(L"http://p:1", shown_proxy(L"http://p:1//"));
}

// With no proxy anywhere, requests go straight to the server, as they did
// before proxies were looked for (under Wine: the system's settings name
// none, and WinHTTP's automatic proxy, where Wine lacks it, falls back to the
// user's settings).
void expect_direct_requests_reach_the_server() {
  const TestServer& server = TestServer::shared();
  ASSERT_TRUE(server.running()) << "run this suite through ctest";
  const ProxyEnvironment environment;
  for (const std::wstring& origin : {server.http_origin(), server.https_origin()}) {
    const std::wstring name = testing::unique_test_file_name(L".bin");
    ASSERT_TRUE(server.publish(name, "direct"));
    std::wstring url = origin;
    url += L"/files/" + name;
    HttpGetRequest request;
    ASSERT_EQ(HttpError::none, request.open(url, L"KestruneHubTest/1.0"))
        << utf8(origin) << ": " << utf8(request.failure_reason());
    EXPECT_EQ(200u, request.status_code());
    EXPECT_EQ(L"", request.proxy());
    EXPECT_EQ(L"", proxy_of_last_failure());
  }
}

TEST(HttpDirect, RequestsWithNoProxyConfiguredReachTheServer) { expect_direct_requests_reach_the_server(); }

// A proxy the network puts in the way unasked is not known by address; its
// 407 is still the proxy asking for a password, in both back ends.
TEST(HttpDirect, AnswerOf407IsAProxyAskingForAPassword) {
  const TestServer& server = TestServer::shared();
  ASSERT_TRUE(server.running()) << "run this suite through ctest";
  const ProxyEnvironment environment;
  for (const std::wstring& origin : {server.http_origin(), server.https_origin()}) {
    std::wstring url = origin;
    url += L"/status/407";
    HttpGetRequest request;
    EXPECT_EQ(HttpError::proxy_authentication, request.open(url, L"KestruneHubTest/1.0")) << utf8(origin);
    EXPECT_EQ(L"", proxy_of_last_failure());
    EXPECT_EQ(L"the proxy server answered HTTP 407", request.failure_reason());
  }
}

#ifdef _WIN32
TEST(RouteProxyShown, PicksTheEntryForTheRequestsScheme) {
  struct Case {
    const wchar_t* list;
    bool secure;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"", true, L""},
      {L"proxy:8080", true, L"http://proxy:8080"},
      {L"proxy:8080", false, L"http://proxy:8080"},
      {L"http=a:1;https=b:2", true, L"http://b:2"},
      {L"http=a:1;https=b:2", false, L"http://a:1"},
      {L"HTTPS=b:2 http=a:1", true, L"http://b:2"},
      {L"http=a:1", true, L""},
      {L"ftp=f:3;any:4", true, L"http://any:4"},
      {L"https=https://b:2", true, L"https://b:2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.shown, route_proxy_shown(c.list, c.secure))
        << utf8(c.list) << (c.secure ? " https" : " http");
  }
}

struct InternetHandleCloser {
  void operator()(void* handle) const noexcept { WinHttpCloseHandle(handle); }
};

TEST(UserProxyRoute, NamedProxyWithoutAScriptIsTakenAsItIs) {
  const std::unique_ptr<void, InternetHandleCloser> session(
      WinHttpOpen(L"KestruneHubTest/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                  WINHTTP_NO_PROXY_BYPASS, 0));
  ASSERT_NE(nullptr, session.get());
  UserProxySettings settings;
  settings.proxy = L"http=a:1;https=b:2";
  settings.bypass = L"<local>;*.example.com";
  const ProxyRoute route = user_proxy_route(session.get(), L"https://example.org/x", settings);
  EXPECT_EQ(settings.proxy, route.proxy);
  EXPECT_EQ(settings.bypass, route.bypass);
  EXPECT_EQ(L"", user_proxy_route(session.get(), L"https://example.org/x", UserProxySettings{}).proxy);
}

TEST(UserProxyRoute, ScriptThatCannotBeFetchedLeavesTheNamedProxy) {
  const std::unique_ptr<void, InternetHandleCloser> session(
      WinHttpOpen(L"KestruneHubTest/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                  WINHTTP_NO_PROXY_BYPASS, 0));
  ASSERT_NE(nullptr, session.get());
  UserProxySettings settings;
  // Nothing listens on port 1 of the loopback.
  settings.auto_config_url = L"http://127.0.0.1:1/proxy.pac";
  settings.proxy = L"named:3128";
  EXPECT_EQ(L"named:3128", user_proxy_route(session.get(), L"https://example.org/x", settings).proxy);
}

TEST(UserProxyRoute, ProxyScriptIsAskedBeforeTheNamedProxy) {
  const TestServer& server = TestServer::shared();
  ASSERT_TRUE(server.running()) << "run this suite through ctest";
  struct Case {
    const wchar_t* script;
    const char* answer;
    const wchar_t* proxy;
  };
  for (const Case c : {Case{L"-proxy.pac", "PROXY scripted.example:8080", L"scripted.example:8080"},
                       Case{L"-direct.pac", "DIRECT", L""}}) {
    // A session keeps the scripts it ran: each case has its own, as each
    // request has.
    const std::unique_ptr<void, InternetHandleCloser> session(
        WinHttpOpen(L"KestruneHubTest/1.0", WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                    WINHTTP_NO_PROXY_BYPASS, 0));
    ASSERT_NE(nullptr, session.get());
    const std::wstring name = testing::unique_test_file_name(c.script);
    ASSERT_TRUE(server.publish(
        name, std::string("function FindProxyForURL(url, host) { return \"") + c.answer + "\"; }\n"));
    UserProxySettings settings;
    settings.auto_config_url = server.http_origin() + L"/files/" + name;
    settings.proxy = L"named:3128";
    EXPECT_EQ(c.proxy, user_proxy_route(session.get(), L"https://example.org/x", settings).proxy) << c.answer;
  }
}

// Where sessions cannot resolve the proxy themselves, the current user's
// settings are read for each request; with none set, requests go direct.
TEST(HttpDirect, RequestsWithoutTheAutomaticProxyReachTheServer) {
  struct AutomaticProxyOff {
    AutomaticProxyOff() { allow_automatic_proxy(false); }
    ~AutomaticProxyOff() { allow_automatic_proxy(true); }
    AutomaticProxyOff(const AutomaticProxyOff&) = delete;
    AutomaticProxyOff& operator=(const AutomaticProxyOff&) = delete;
  } off;
  expect_direct_requests_reach_the_server();
}

TEST(UserProxySettingsRead, TheCurrentUsersSettingsCanBeRead) {
  // The fallback's first step; the test prefix names no proxy.
  UserProxySettings settings;
  ASSERT_TRUE(read_user_proxy_settings(settings));
  EXPECT_EQ(L"", settings.proxy);
}
#endif

// Requests through the test server's proxies. The environment names the
// proxy; this build's Windows back end takes the system's settings instead.
#ifndef _WIN32
class HttpProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(server().running()) << "run this suite through ctest"; }

  static const TestServer& server() { return TestServer::shared(); }

  // The test's own name (and a suffix), given to the proxy as its user so
  // that the proxy's log lines of this test can be told apart.
  static std::wstring user(const std::wstring& suffix = L"") {
    return testing::unique_test_file_name(suffix);
  }

  // A proxy URL naming user, with a password when given.
  static std::wstring proxy_url(const std::wstring& origin, const std::wstring& name,
                                const std::wstring& password = L"") {
    return L"http://" + name + (password.empty() ? L"" : L":" + password) + L"@" +
           origin.substr(std::wstring(L"http://").size());
  }

  // The proxy's log lines for a user.
  static std::vector<std::string> noted_for(const std::wstring& name) {
    return server().noted_proxy_requests(" " + utf8(name));
  }

  static std::wstring publish(const std::string& bytes) {
    const std::wstring name = testing::unique_test_file_name(L".bin");
    EXPECT_TRUE(server().publish(name, bytes));
    return L"/files/" + name;
  }

  // The whole body of a GET; the error kind of the first step that failed.
  static HttpError get(const std::wstring& url, std::string& body, HttpGetRequest& request) {
    if (const HttpError opened = request.open(url, L"KestruneHubTest/1.0"); opened != HttpError::none) {
      return opened;
    }
    if (request.status_code() != 200) {
      return HttpError::request;
    }
    for (;;) {
      std::size_t available = 0;
      if (const HttpError failed = request.bytes_available(available); failed != HttpError::none) {
        return failed;
      }
      if (available == 0) {
        return HttpError::none;
      }
      std::string piece(available, '\0');
      std::size_t count = 0;
      if (const HttpError failed = request.read(piece.data(), piece.size(), count);
          failed != HttpError::none) {
        return failed;
      }
      body.append(piece, 0, count);
    }
  }

  static std::wstring port_of(const std::wstring& origin) { return origin.substr(origin.rfind(L':') + 1); }
};

TEST_F(HttpProxyTest, RequestsGoThroughTheProxyTheEnvironmentNames) {
  struct Case {
    const wchar_t* variable;
    bool secure;
  };
  for (const Case c : {Case{L"https_proxy", true}, Case{L"HTTPS_PROXY", true}, Case{L"http_proxy", false},
                       Case{L"HTTP_PROXY", false}}) {
    SCOPED_TRACE(utf8(c.variable));
    const std::string bytes = "through the proxy: " + utf8(c.variable);
    const std::wstring path = publish(bytes);
    const std::wstring origin = c.secure ? server().https_origin() : server().http_origin();
    const std::wstring name = user(L"-" + std::wstring(c.variable));
    // The machine's own no_proxy (the test run sets one for the loopback)
    // is unset here.
    const ProxyEnvironment environment({{c.variable, proxy_url(server().proxy_origin(), name)}});
    HttpGetRequest request;
    std::string body;
    ASSERT_EQ(HttpError::none, get(origin + path, body, request)) << utf8(request.failure_reason());
    EXPECT_EQ(bytes, body);
    EXPECT_EQ(shown_proxy(proxy_url(server().proxy_origin(), name)), request.proxy());
    // The proxy saw the tunnel to the server, or the plain request itself.
    const std::string expected = c.secure
                                     ? "proxy CONNECT 127.0.0.1:" + utf8(port_of(origin)) + " " + utf8(name)
                                     : "proxy GET " + utf8(origin + path) + " " + utf8(name);
    const std::vector<std::string> noted = noted_for(name);
    EXPECT_FALSE(noted.empty()) << "proxy.log has no " << expected;
    for (const std::string& line : noted) {
      EXPECT_EQ(expected, line);
    }
  }
}

TEST_F(HttpProxyTest, NoProxyListSendsTheRequestDirectly) {
  const std::wstring port = port_of(server().https_origin());
  const std::vector<std::wstring> lists = {L"*", L"example.org, 127.0.0.1", L"127.0.0.1:" + port,
                                           L" localhost , 127.0.0.1 "};
  for (const std::wstring& list : lists) {
    SCOPED_TRACE(utf8(list));
    const ProxyEnvironment environment(
        {{L"https_proxy", proxy_url(server().refusing_proxy_origin(), user())}, {L"no_proxy", list}});
    HttpGetRequest request;
    std::string body;
    ASSERT_EQ(HttpError::none, get(server().https_origin() + publish("direct"), body, request))
        << utf8(request.failure_reason());
    EXPECT_EQ("direct", body);
    EXPECT_EQ(L"", request.proxy());
  }
  EXPECT_TRUE(noted_for(user()).empty()) << "no request went to the proxy";
}

TEST_F(HttpProxyTest, NoProxyEntryForAnotherPortKeepsTheProxy) {
  const ProxyEnvironment environment(
      {{L"https_proxy", proxy_url(server().proxy_origin(), user())}, {L"no_proxy", L"127.0.0.1:1"}});
  HttpGetRequest request;
  std::string body;
  ASSERT_EQ(HttpError::none, get(server().https_origin() + publish("proxied"), body, request))
      << utf8(request.failure_reason());
  EXPECT_FALSE(noted_for(user()).empty());
}

TEST_F(HttpProxyTest, ProxyThatWantsAPasswordGivesItsOwnErrorNamingTheProxy) {
  struct Case {
    bool secure;
    std::wstring proxy;
  };
  const Case cases[] = {
      {true, server().auth_proxy_origin()},
      {false, server().auth_proxy_origin()},
      {true, proxy_url(server().auth_proxy_origin(), user(), L"wrong-password")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(utf8(c.proxy) + (c.secure ? " https" : " http"));
    const ProxyEnvironment environment({{c.secure ? L"https_proxy" : L"http_proxy", c.proxy}});
    const std::wstring origin = c.secure ? server().https_origin() : server().http_origin();
    HttpGetRequest request;
    std::string body;
    EXPECT_EQ(HttpError::proxy_authentication, get(origin + publish("secret"), body, request));
    EXPECT_EQ(shown_proxy(c.proxy), proxy_of_last_failure());
    EXPECT_NE(std::wstring::npos, request.failure_reason().find(shown_proxy(c.proxy)))
        << utf8(request.failure_reason());
    EXPECT_EQ(std::wstring::npos, proxy_of_last_failure().find(L"wrong-password"));
    EXPECT_EQ(std::wstring::npos, request.failure_reason().find(L"wrong-password"));
    EXPECT_TRUE(body.empty());
  }
}

TEST_F(HttpProxyTest, PasswordInTheProxyVariableIsGivenToTheProxy) {
  for (const bool secure : {true, false}) {
    const ProxyEnvironment environment({{secure ? L"https_proxy" : L"http_proxy",
                                         proxy_url(server().auth_proxy_origin(), user(), L"proxy-secret")}});
    const std::wstring origin = secure ? server().https_origin() : server().http_origin();
    HttpGetRequest request;
    std::string body;
    ASSERT_EQ(HttpError::none, get(origin + publish("let through"), body, request))
        << utf8(request.failure_reason());
    EXPECT_EQ("let through", body);
    EXPECT_EQ(L"", proxy_of_last_failure());
  }
}

TEST_F(HttpProxyTest, ProxyThatRefusesTheTunnelFailsNamingTheProxyNotTheServer) {
  const ProxyEnvironment environment({{L"https_proxy", server().refusing_proxy_origin()}});
  HttpGetRequest request;
  std::string body;
  EXPECT_EQ(HttpError::proxy_refused, get(server().https_origin() + publish("never"), body, request));
  EXPECT_EQ(0u, request.status_code()) << "the proxy's 403 is not the server's status";
  EXPECT_EQ(server().refusing_proxy_origin(), proxy_of_last_failure());
  const std::wstring reason = request.failure_reason();
  EXPECT_NE(std::wstring::npos, reason.find(server().refusing_proxy_origin())) << utf8(reason);
  EXPECT_NE(std::wstring::npos, reason.find(L"403")) << utf8(reason);
}

TEST_F(HttpProxyTest, ProxyThatIsNotThereIsNamedInTheReason) {
  const ProxyEnvironment environment({{L"https_proxy", std::wstring(L"http://127.0.0.1:1")}});
  HttpGetRequest request;
  std::string body;
  EXPECT_EQ(HttpError::send_receive, get(server().https_origin() + publish("never"), body, request));
  EXPECT_NE(std::wstring::npos, request.failure_reason().find(L"http://127.0.0.1:1"))
      << utf8(request.failure_reason());
}

TEST_F(HttpProxyTest, TunnelledServerCertificateIsStillVerified) {
  const ProxyEnvironment environment({{L"https_proxy", proxy_url(server().proxy_origin(), user())}});
  HttpGetRequest request;
  std::string body;
  EXPECT_EQ(HttpError::send_receive, get(server().untrusted_https_origin() + L"/files/x", body, request));
  EXPECT_FALSE(noted_for(user()).empty()) << "the request went through the proxy";
}
#endif

}  // namespace
}  // namespace kst::platform
