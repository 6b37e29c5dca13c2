#include "platform/json_document.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kst::platform {
namespace {

TEST(JsonDocument, WritesBackWhatItReadKeepingOrderDuplicatesAndNumbers) {
  // Each in compact form already, so the round trip gives the same bytes.
  const std::vector<std::string> documents = {
      R"({"b":1,"a":[true,false,null],"b":"second"})",
      R"([1.50,-0,2e+10,12345678901234567890123,{}])",
      R"({"nested":{"list":[[],[{}]],"text":"a\"b\\c\n\t\r\u0001"}})",
      R"("")",
      R"(0)",
  };
  for (const std::string& text : documents) {
    const std::optional<JsonValue> value = parse_json(text);
    ASSERT_TRUE(value) << text;
    EXPECT_EQ(text, write_json(*value));
  }
  // White space goes; the members stay as they were.
  const std::optional<JsonValue> spaced = parse_json(" {\n \"z\" : [ 1 , 2 ] ,\r\n \"y\" : { } }\t");
  ASSERT_TRUE(spaced);
  EXPECT_EQ(R"({"z":[1,2],"y":{}})", write_json(*spaced));
}

TEST(JsonDocument, FindGivesTheFirstMemberOfAKey) {
  const std::optional<JsonValue> value = parse_json(R"({"lts":true,"version":"1","lts":false,"version":2})");
  ASSERT_TRUE(value);
  ASSERT_EQ(4u, value->members.size());
  const JsonValue* lts = value->find("lts");
  ASSERT_NE(nullptr, lts);
  EXPECT_EQ(JsonValue::Kind::boolean, lts->kind);
  EXPECT_TRUE(lts->boolean);
  const JsonValue* version = value->find("version");
  ASSERT_NE(nullptr, version);
  EXPECT_TRUE(version->is_string());
  EXPECT_EQ("1", version->text);
  EXPECT_EQ(nullptr, value->find("url"));
  EXPECT_EQ(nullptr, value->find("Version"));
  // Not an object: nothing to find.
  const std::optional<JsonValue> list = parse_json(R"([{"version":"1"}])");
  ASSERT_TRUE(list);
  EXPECT_EQ(nullptr, list->find("version"));
}

TEST(JsonDocument, EscapesAreDecodedToUtf8) {
  struct Case {
    const char* literal;
    std::string text;
  };
  const std::vector<Case> cases = {
      {R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
      {R"("\u0041\u00e9\u20AC")", "A\xc3\xa9\xe2\x82\xac"},
      {R"("\ud83d\ude00")", "\xf0\x9f\x98\x80"},  // a surrogate pair is one character
      {R"("\u0000x")", std::string("\0x", 2)},
      {"\"caf\xc3\xa9\"", "caf\xc3\xa9"},
      {"\"\xff\xfe\"", "\xff\xfe"},  // bytes that are not UTF-8 are kept as they are
  };
  for (const Case& c : cases) {
    const std::optional<JsonValue> value = parse_json(c.literal);
    ASSERT_TRUE(value) << c.literal;
    EXPECT_TRUE(value->is_string());
    EXPECT_EQ(c.text, value->text) << c.literal;
  }
  // Writing escapes what JSON requires and copies the rest.
  EXPECT_EQ("\"a\\\"b\\\\\\n\\u001b\xc3\xa9/\"", json_string_literal("a\"b\\\n\x1b\xc3\xa9/"));
}

TEST(JsonDocument, NestingDeeperThanTheLimitIsRefused) {
  const auto nested = [](int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
  };
  EXPECT_TRUE(parse_json(nested(64)));
  EXPECT_FALSE(parse_json(nested(65)));
  EXPECT_FALSE(parse_json(nested(100000)));  // refused, not a stack overflow
}

TEST(JsonDocument, InvalidDocumentsAreRefused) {
  const std::vector<std::string> documents = {
      "",
      "   ",
      "{",
      R"({"a":1,})",
      R"([1,2,])",
      R"({"a" 1})",
      R"({a:1})",
      "{'a':1}",
      R"({"a":1}{"b":2})",
      R"({"a":1} x)",
      R"("unterminated)",
      "\"raw\x01control\"",
      "\"line\nbreak\"",
      R"("\x41")",
      R"("\u12")",
      R"("\ud83d")",  // half a surrogate pair
      "tru",
      "True",
      "01",
      "1.",
      "NaN",
      "\xEF\xBB\xBF{}",  // a byte-order mark is not JSON
      "// note\n{}",
  };
  for (const std::string& text : documents) {
    EXPECT_FALSE(parse_json(text)) << text;
  }
}

TEST(JsonDocument, AWholeNumberIsDigitsThatFitIn64Bits) {
  const struct {
    const char* json;
    std::optional<std::uint64_t> number;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"18446744073709551615", 18446744073709551615ull},  // the largest
      {"18446744073709551616", std::nullopt},             // one more
      {"99999999999999999999", std::nullopt},
      {"-1", std::nullopt},
      {"1.0", std::nullopt},
      {"1e3", std::nullopt},
      {"\"7\"", std::nullopt},  // a string, not a number
      {"true", std::nullopt},
  };
  for (const auto& c : cases) {
    const std::optional<JsonValue> value = parse_json(c.json);
    ASSERT_TRUE(value) << c.json;
    EXPECT_EQ(c.number, json_whole_number(*value)) << c.json;
  }
}

}  // namespace
}  // namespace kst::platform
