#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/release_feed_client.h"
#include "platform/text.h"
#include "support/log_reader.h"
#include "support/test_server.h"

namespace kst {
namespace {

// One line per release: "version url sha256" and the flags that are set.
std::string describe(const std::vector<ReleaseInfo>& releases) {
  std::string text;
  for (const ReleaseInfo& release : releases) {
    text += platform::wide_to_utf8(release.version) + " " + platform::wide_to_utf8(release.url) + " " +
            platform::wide_to_utf8(release.sha256);
    text += release.recommended ? " recommended" : "";
    text += release.lts ? " lts" : "";
    text += "\n";
  }
  return text;
}

struct ChannelCase {
  const char* what;
  const char* body;
  const char* key;
  const char* releases;  // as describe() writes them
};

TEST(ParseReleaseChannel, ReadsTheManifestShapeTheServerSends) {
  const ChannelCase cases[] = {
      {"one-line manifest",
       R"({"releases":[{"version":"4.3-stable","url":"https://h/4.3.zip","sha256":"AB12","recommended":true,)"
       R"("lts":true},{"version":"4.2","url":"u2","sha256":"s2","recommended":false}],"pre_releases":[)"
       R"({"version":"4.4-beta1","url":"u3","sha256":"s3"}],"archive":[]})",
       "releases", "4.3-stable https://h/4.3.zip AB12 recommended lts\n4.2 u2 s2\n"},
      {"second channel", R"({"releases":[{"version":"1"}],"pre_releases":[{"version":"2"}],"archive":[]})",
       "pre_releases", "2  \n"},
      {"empty array", R"({"releases":[],"pre_releases":[],"archive":[]})", "releases", ""},
      {"no such key", R"({"items":[{"version":"1"}]})", "releases", ""},
      {"not a manifest", "<html><body>Service unavailable</body></html>", "releases", ""},
      {"pre_releases is never read as releases", R"({"pre_releases":[{"version":"p"}]})", "releases", ""},
      {"space before the colon hides the key", R"({"releases" :[{"version":"1"}]})", "releases", ""},
      {"line breaks before the array are allowed", "{\"releases\":\r\n  [{\"version\":\"1\"}]}", "releases",
       "1  \n"},
      {"array spread over lines: the next one-line array is read instead",
       "{\"releases\":[\n{\"version\":\"1\"}\n],\"pre_releases\":[{\"version\":\"2\"}],\"archive\":[]}",
       "releases", "2  \n"},
      {"array spread over lines and no one-line array after it",
       "{\"releases\":[\n{\"version\":\"1\"},\n{\"version\":\"2\"}\n]}", "releases", ""},
      {"an array inside an object ends the channel there",
       R"({"releases":[{"version":"1"},{"version":"2","tags":["a"]},{"version":"3"}]})", "releases", "1  \n"},
      {"a nested object is read in place of its parent",
       R"({"releases":[{"version":"1","extra":{"version":"n"}},{"version":"2"}]})", "releases", "n  \n2  \n"},
      {"objects without a version are dropped", R"({"releases":[{"url":"u"},{"version":"1"}]})", "releases",
       "1  \n"},
      {"a space after the version's colon drops the object",
       R"({"releases":[{"version": "1"},{"version":"2"}]})", "releases", "2  \n"},
      {"an empty version is kept", R"({"releases":[{"version":"","url":"u"}]})", "releases", " u \n"},
      {"quoted or numeric booleans read as false",
       R"({"releases":[{"version":"1","recommended":"true","lts":1}]})", "releases", "1  \n"},
      {"lts alone", R"({"releases":[{"lts":true,"version":"1"}]})", "releases", "1   lts\n"},
      {"the first of two equal keys wins",
       R"({"releases":[{"version":"1","version":"2","lts":true,"lts":false}]})", "releases", "1   lts\n"},
      {"escaped slashes", R"({"releases":[{"version":"1","url":"https:\/\/h\/a.zip"}]})", "releases",
       "1 https://h/a.zip \n"},
      {"duplicate versions keep their order",
       R"({"releases":[{"version":"2","url":"a"},{"version":"1"},{"version":"2","url":"b"}]})", "releases",
       "2 a \n1  \n2 b \n"},
  };
  const ReleaseFeedClient client;
  for (const ChannelCase& c : cases) {
    EXPECT_EQ(c.releases, describe(client.parse_release_channel(c.body, c.key))) << c.what;
  }
}

TEST(ReadJsonStringField, FindsTheQuotedValueAndUnescapesIt) {
  std::wstring value = L"unchanged";
  EXPECT_FALSE(read_json_string_field(R"({"url": "u"})", "url", value));
  EXPECT_FALSE(read_json_string_field(R"({"url":1})", "url", value));
  EXPECT_EQ(L"unchanged", value);
  EXPECT_TRUE(read_json_string_field(R"({"url":1,"url":"later"})", "url", value));
  EXPECT_EQ(L"later", value);
  EXPECT_TRUE(read_json_string_field(R"({"name":"a \"quoted\" word","url":"x"})", "name", value));
  EXPECT_EQ(L"a \"quoted\" word", value);
  EXPECT_TRUE(read_json_string_field(R"({"name":"caf\u00e9"})", "name", value));
  EXPECT_EQ(L"cafu00e9", value);
}

TEST(ReadJsonBoolField, ReadsOnlyTheBareLiterals) {
  bool value = true;
  EXPECT_FALSE(read_json_bool_field(R"({"lts":"true"})", "lts", value));
  EXPECT_FALSE(read_json_bool_field(R"({"lts": true})", "lts", value));
  EXPECT_TRUE(value) << "left alone when not found";
  EXPECT_TRUE(read_json_bool_field(R"({"lts":false})", "lts", value));
  EXPECT_FALSE(value);
  EXPECT_TRUE(read_json_bool_field(R"({"lts":trueish})", "lts", value));
  EXPECT_TRUE(value);
}

TEST(UnescapeJsonText, ConsumesEachBackslashWithTheByteAfterIt) {
  const struct {
    std::string bytes;
    std::wstring text;
  } cases[] = {
      {R"(a\"b)", L"a\"b"},   {R"(a\\b)", L"a\\b"}, {R"(a\nb\tc)", L"a\nb\tc"},
      {R"(a\/b)", L"a/b"},    {R"(a\rb)", L"arb"},  {R"(\u00e9)", L"u00e9"},
      {R"(\\\\n)", L"\\\\n"}, {"end\\", L"end\\"},  {"", L""},
      {"\xe9", L"\x00e9"},  // one byte, one unit
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.text, unescape_json_text(c.bytes)) << c.bytes;
  }
}

// All three channels, one block each, as describe() writes them.
std::string describe_all(const ReleaseChannels& channels) {
  return "releases:\n" + describe(channels.releases) + "pre_releases:\n" + describe(channels.pre_releases) +
         "archive:\n" + describe(channels.archive);
}

TEST(ParseReleaseChannels, AValidJsonBodyIsReadAsJson) {
  struct Case {
    const char* what;
    std::string body;
    std::string channels;  // as describe_all() writes them
  };
  const std::vector<Case> cases = {
      {"written with a space after each colon, over several lines",
       "{\n  \"releases\": [\n    {\"version\": \"4.3\", \"url\": \"u\", \"sha256\": \"s\", \"recommended\": "
       "true}\n"
       "  ],\n  \"pre_releases\": [],\n  \"archive\": [{\"version\": \"3.6\", \"lts\": true}]\n}\n",
       "releases:\n4.3 u s recommended\npre_releases:\narchive:\n3.6   lts\n"},
      {"brackets and braces inside strings",
       R"({"releases":[{"version":"4.3","notes":"fixes [#12] and {x}"},{"version":"4.2"}]})",
       "releases:\n4.3  \n4.2  \npre_releases:\narchive:\n"},
      {"an IPv6 address in the archive's URL",
       R"({"releases":[{"version":"4.3","url":"http://[::1]:8080/k.zip","sha256":"ab"}],"archive":[]})",
       "releases:\n4.3 http://[::1]:8080/k.zip ab\npre_releases:\narchive:\n"},
      {"arrays and objects inside a release are other fields",
       R"({"releases":[{"version":"1","tags":["a"],"extra":{"version":"n"}},{"version":"2"}]})",
       "releases:\n1  \n2  \npre_releases:\narchive:\n"},
      {"\\u escapes, a surrogate pair and escaped slashes",
       R"({"releases":[{"version":"4.3-\u00e9\ud83d\ude00","url":"https:\/\/h\/a.zip"}]})",
       "releases:\n4.3-\xc3\xa9\xf0\x9f\x98\x80 https://h/a.zip \npre_releases:\narchive:\n"},
      {"of two equal keys the first counts, even when it is no string",
       R"({"releases":[{"version":1,"version":"2"},{"version":"3","lts":true,"lts":false}]})",
       "releases:\n3   lts\npre_releases:\narchive:\n"},
      {"only the bare literal true is true", R"({"releases":[{"version":"1","recommended":"true","lts":1}]})",
       "releases:\n1  \npre_releases:\narchive:\n"},
      {"items that are not objects, and a channel that is not an array",
       R"({"releases":[1,"x",null,[{"version":"0"}],{"version":"1"}],"pre_releases":{"version":"p"}})",
       "releases:\n1  \npre_releases:\narchive:\n"},
      {"the channels are the top level's",
       R"({"data":{"releases":[{"version":"1"}]},"archive":[{"version":"2","releases":[]}]})",
       "releases:\npre_releases:\narchive:\n2  \n"},
      {"after a byte-order mark", "\xEF\xBB\xBF{\"releases\":[{\"version\":\"1\"}]}",
       "releases:\n1  \npre_releases:\narchive:\n"},
  };
  const ReleaseFeedClient client;
  for (const Case& c : cases) {
    EXPECT_EQ(c.channels, describe_all(client.parse_release_channels(c.body))) << c.what;
  }
}

TEST(ParseReleaseChannels, ABodyThatIsNotValidJsonIsReadByThePatterns) {
  const ReleaseFeedClient client;
  // A comma too many, and a raw line break inside a string: not JSON, but
  // each release is whole.
  EXPECT_EQ(
      "releases:\n4.3 u s lts\npre_releases:\narchive:\n3.6  \n",
      describe_all(client.parse_release_channels(
          R"({"releases":[{"version":"4.3","url":"u","sha256":"s","lts":true},],"archive":[{"version":"3.6"}]})")));
  EXPECT_EQ("releases:\n4.3\x1b  \npre_releases:\narchive:\n",
            describe_all(client.parse_release_channels("{\"releases\":[{\"version\":\"4.3\x1b\"}]}")));
}

class FetchReleaseChannelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testing::TestServer::shared().running()) << "run this suite through ctest";
    testing::reset_activity_log();
  }
  void TearDown() override { testing::reset_activity_log(); }

  // Publishes a manifest at <base>/api/hub/releases, served in the mode (see
  // tests/servers/test_server.py), and returns base.
  static std::wstring publish_manifest(const std::string& manifest, const std::wstring& mode = L"files") {
    const std::wstring name = testing::unique_test_file_name(L"-" + mode);
    EXPECT_TRUE(testing::TestServer::shared().publish(name + L"/api/hub/releases", manifest));
    return testing::TestServer::shared().http_origin() + L"/" + mode + L"/" + name;
  }
};

TEST_F(FetchReleaseChannelsTest, FillsTheThreeChannelsAndLogsTheCounts) {
  const std::string manifest =
      R"({"releases":[{"version":"4.3","url":"u1","sha256":"s1","recommended":true}],)"
      R"("pre_releases":[{"version":"4.4-beta2","lts":false},{"version":"4.4-beta1"}],)"
      R"("archive":[{"version":"3.6","lts":true},{"version":"3.5"},{"version":"3.4"}]})";
  const std::wstring base = publish_manifest(manifest);
  ReleaseChannels channels;
  channels.releases.resize(5);  // replaced, not appended to
  std::wstring error;
  ASSERT_TRUE(ReleaseFeedClient().fetch_release_channels(base, channels, error))
      << platform::wide_to_utf8(error);
  EXPECT_EQ("4.3 u1 s1 recommended\n", describe(channels.releases));
  EXPECT_EQ("4.4-beta2  \n4.4-beta1  \n", describe(channels.pre_releases));
  EXPECT_EQ("3.6   lts\n3.5  \n3.4  \n", describe(channels.archive));
  const std::vector<std::string> lines = testing::read_log_messages_utf8();
  ASSERT_EQ(3u, lines.size());
  EXPECT_EQ("Release manifest request started: " + platform::wide_to_utf8(base) + "/api/hub/releases",
            lines[0]);
  EXPECT_EQ("Release manifest request completed successfully. Bytes: " + std::to_string(manifest.size()),
            lines[1]);
  EXPECT_EQ("Release manifest parsed. Releases=1, PreReleases=2, Archive=3", lines[2]);
}

TEST_F(FetchReleaseChannelsTest, EmptyManifestIsSuccessWithEmptyChannels) {
  const std::wstring base = publish_manifest(R"({"releases":[]})");
  ReleaseChannels channels;
  channels.archive.resize(2);
  std::wstring error;
  ASSERT_TRUE(ReleaseFeedClient().fetch_release_channels(base, channels, error));
  EXPECT_TRUE(channels.releases.empty());
  EXPECT_TRUE(channels.pre_releases.empty());
  EXPECT_TRUE(channels.archive.empty());
  EXPECT_EQ("Release manifest parsed. Releases=0, PreReleases=0, Archive=0",
            testing::read_log_messages_utf8().back());
}

TEST_F(FetchReleaseChannelsTest, BaseEndingInASlashGivesADoubleSlash) {
  const std::wstring base = publish_manifest(R"({"releases":[{"version":"1"}]})") + L"/";
  ReleaseChannels channels;
  std::wstring error;
  ASSERT_TRUE(ReleaseFeedClient().fetch_release_channels(base, channels, error))
      << platform::wide_to_utf8(error);
  EXPECT_EQ(1u, channels.releases.size());
  EXPECT_EQ("Release manifest request started: " + platform::wide_to_utf8(base) + "/api/hub/releases",
            testing::read_log_messages_utf8().front());
  EXPECT_NE(std::string::npos, testing::read_log_messages_utf8().front().find("//api/hub/releases"));
}

TEST_F(FetchReleaseChannelsTest, FailedRequestLeavesTheChannelsAlone) {
  ReleaseChannels channels;
  channels.releases.resize(1);
  std::wstring error;
  EXPECT_FALSE(ReleaseFeedClient().fetch_release_channels(
      testing::TestServer::shared().http_origin() + L"/status/500", channels, error));
  EXPECT_EQ(L"Releases API returned HTTP 500.", error);
  EXPECT_EQ(1u, channels.releases.size());
  const std::vector<std::string> lines = testing::read_log_messages_utf8();
  ASSERT_EQ(2u, lines.size());
  EXPECT_EQ("Release manifest request failed: Releases API returned HTTP 500.", lines[1]);
}

TEST_F(FetchReleaseChannelsTest, BodiesThatAreNotAWholeJsonObjectFail) {
  const std::string manifest = R"({"releases":[{"version":"4.3","url":"u1","sha256":"s1"}]})";
  const std::wstring origin = testing::TestServer::shared().http_origin();
  const std::wstring bases[] = {
      origin + L"/status/200",                           // an error page sent with 200
      origin + L"/status/204",                           // no body at all
      publish_manifest(manifest, L"unsized-cut"),        // cut short with no length to tell
      publish_manifest("releases: none", L"files"),      // text of another kind
      publish_manifest("[" + manifest + "]", L"files"),  // JSON, but not an object
  };
  for (const std::wstring& base : bases) {
    ReleaseChannels channels;
    channels.releases.resize(1);
    std::wstring error;
    EXPECT_FALSE(ReleaseFeedClient().fetch_release_channels(base, channels, error))
        << platform::wide_to_utf8(base);
    EXPECT_EQ(L"Failed to fetch releases from API.", error);
    EXPECT_EQ(1u, channels.releases.size());
    const std::vector<std::string> lines = testing::read_log_messages_utf8();
    ASSERT_GE(lines.size(), 2u);
    // Why, in the log: the shape of the body, or (where the transfer itself
    // can tell, as a chunked body whose last chunk never came) the transfer.
    const std::string& reason = lines[lines.size() - 2];
    EXPECT_TRUE(reason == "Release manifest is not a JSON object." ||
                reason.rfind("Release manifest transfer did not complete: ", 0) == 0)
        << reason;
    EXPECT_EQ("Release manifest request failed: Failed to fetch releases from API.", lines.back());
    testing::reset_activity_log();
  }
}

TEST_F(FetchReleaseChannelsTest, AManifestAsJsonToolsWriteItListsItsReleases) {
  // Indented with ": " as Python's and jq's writers do; a note holding a
  // bracket; an IPv6 archive address.
  const std::string manifest =
      "{\n  \"releases\": [\n    {\n      \"version\": \"4.3\",\n      \"url\": "
      "\"http://[::1]:8080/k.zip\",\n"
      "      \"sha256\": \"s1\",\n      \"notes\": \"fixes [#12]\",\n      \"recommended\": true\n    }\n  "
      "],\n"
      "  \"pre_releases\": [],\n  \"archive\": [\n    {\"version\": \"3.6\", \"lts\": true}\n  ]\n}\n";
  ReleaseChannels channels;
  std::wstring error;
  ASSERT_TRUE(ReleaseFeedClient().fetch_release_channels(publish_manifest(manifest), channels, error))
      << platform::wide_to_utf8(error);
  EXPECT_EQ("releases:\n4.3 http://[::1]:8080/k.zip s1 recommended\npre_releases:\narchive:\n3.6   lts\n",
            describe_all(channels));
  EXPECT_EQ("Release manifest parsed. Releases=1, PreReleases=0, Archive=1",
            testing::read_log_messages_utf8().back());
}

TEST_F(FetchReleaseChannelsTest, WholeObjectsAreReadAfterAByteOrderMarkAndWhiteSpace) {
  const std::string manifest = R"({"releases":[{"version":"4.3","url":"u1","sha256":"s1"}]})";
  const struct {
    std::string body;
    const wchar_t* mode;
    std::size_t releases;
  } cases[] = {
      {"\xEF\xBB\xBF \r\n" + manifest + "\r\n", L"files", 1},
      {manifest, L"unsized", 1},  // whole, though no length was announced
      {"{}", L"files", 0},        // an object without the keys: empty channels
  };
  for (const auto& c : cases) {
    ReleaseChannels channels;
    std::wstring error;
    ASSERT_TRUE(ReleaseFeedClient().fetch_release_channels(publish_manifest(c.body, c.mode), channels, error))
        << platform::wide_to_utf8(error);
    EXPECT_EQ(c.releases, channels.releases.size()) << c.body;
  }
}

}  // namespace
}  // namespace kst
