#include <gtest/gtest.h>

#include "platform/http.h"

namespace kst::platform {
namespace {

struct SplitCase {
  const wchar_t* url;
  bool secure;
  const wchar_t* host;
  std::uint16_t port;
  const wchar_t* object_path;
};

// Both back ends split these the same way.
TEST(SplitHttpUrl, GivesSchemeHostPortAndObjectPath) {
  const SplitCase cases[] = {
      {L"http://example.com/x", false, L"example.com", 80, L"/x"},
      {L"https://example.com", true, L"example.com", 443, L"/"},
      {L"HTTP://Host:8080/a/b?q=1#f", false, L"Host", 8080, L"/a/b?q=1#f"},
      {L"https://127.0.0.1:12345/api/hub/releases?x=1&y=2", true, L"127.0.0.1", 12345,
       L"/api/hub/releases?x=1&y=2"},
      {L"http://user:secret@host:81/x", false, L"host", 81, L"/x"},
      {L"http://host//api/hub/releases", false, L"host", 80, L"//api/hub/releases"},
      {L"http://host/x?a/b", false, L"host", 80, L"/x?a/b"},
      {L"https://host:443", true, L"host", 443, L"/"},
      {L"http://host:65535", false, L"host", 65535, L"/"},
      {L"http://host:/x", false, L"host", 80, L"/x"},
      {L"http://host/a b", false, L"host", 80, L"/a b"},
  };
  for (const SplitCase& c : cases) {
    HttpUrl parts;
    ASSERT_TRUE(split_http_url(c.url, parts)) << c.url;
    EXPECT_EQ(c.secure, parts.secure) << c.url;
    EXPECT_EQ(c.host, parts.host) << c.url;
    EXPECT_EQ(c.port, parts.port) << c.url;
    EXPECT_EQ(c.object_path, parts.object_path) << c.url;
  }
}

TEST(SplitHttpUrl, RefusesWhatIsNotAnHttpUrl) {
  for (const wchar_t* url : {L"", L"not a url", L"ftp://host/x", L" http://host/x", L"http:host/x",
                             L"http:/host/x", L"http://host:65536/", L"http://host:99999/x",
                             // No request can be sent to these: the same refusal in both builds.
                             L"http:///api/hub/releases", L"https://:443/x", L"http://user@/x",
                             L"http://host:0/x", L"http://ho st/x", L"http://ho\tst/x"}) {
    HttpUrl parts;
    EXPECT_FALSE(split_http_url(url, parts)) << url;
  }
}

TEST(SplitHttpUrl, ReadsTheUserNameAndPasswordForBasicAuthentication) {
  struct Case {
    const wchar_t* url;
    bool has_credentials;
    const wchar_t* user_name;
    const wchar_t* password;
  };
  const Case cases[] = {
      {L"http://host:81/x", false, L"", L""},
      {L"http://user:pw@host:81/x", true, L"user", L"pw"},
      {L"https://user@host", true, L"user", L""},
      {L"http://:pw@host", true, L"", L"pw"},
      {L"http://ana%40corp:p%3Aw%2F%C3%A9@host/x", true, L"ana@corp", L"p:w/\u00e9"},
      {L"http://user:p:w@host", true, L"user", L"p:w"},
      {L"http://u:pw@127.0.0.1:8080/x", true, L"u", L"pw"},
      {L"http://host/x?mail=a@b", false, L"", L""},  // an "@" after the host is no user
      {L"http://host/a@b/c", false, L"", L""},
  };
  for (const Case& c : cases) {
    HttpUrl parts;
    ASSERT_TRUE(split_http_url(c.url, parts)) << c.url;
    EXPECT_EQ(c.has_credentials, parts.has_credentials) << c.url;
    EXPECT_EQ(c.user_name, parts.user_name) << c.url;
    EXPECT_EQ(c.password, parts.password) << c.url;
  }
}

TEST(RedactedUrl, HidesTheUserNameAndPasswordOnly) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"http://user:pw@host:8080/api?x=1", L"http://***@host:8080/api?x=1"},
      {L"https://user@host", L"https://***@host"},
      {L"http://a@b:c@host/x", L"http://***@host/x"},
      {L"ftp://user:pw@mirror/x", L"ftp://***@mirror/x"},
      {L"http://host:8080/x?mail=a@b", L"http://host:8080/x?mail=a@b"},
      {L"http://host/a@b", L"http://host/a@b"},
      {L"not a url at all", L"not a url at all"},
      {L"", L""},
  };
  for (const auto& [url, shown] : cases) {
    EXPECT_EQ(shown, redacted_url(url)) << url;
  }
}

}  // namespace
}  // namespace kst::platform
