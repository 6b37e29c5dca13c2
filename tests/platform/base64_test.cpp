#include "platform/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kst::platform {
namespace {

std::vector<unsigned char> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : cases) {
    SCOPED_TRACE(plain);
    EXPECT_EQ(encode_base64(bytes_of(plain)), encoded);
    std::vector<unsigned char> decoded{0xAA};
    ASSERT_TRUE(decode_base64(encoded, decoded));
    EXPECT_EQ(decoded, bytes_of(plain));
  }
}

TEST(Base64, EveryByteValueAndLengthRoundTrips) {
  std::vector<unsigned char> bytes;
  for (int i = 0; i < 260; ++i) {
    bytes.push_back(static_cast<unsigned char>(255 - i % 256));
    std::vector<unsigned char> decoded;
    ASSERT_TRUE(decode_base64(encode_base64(bytes), decoded)) << i;
    ASSERT_EQ(decoded, bytes) << i;
  }
  EXPECT_NE(encode_base64(bytes).find('+'), std::string::npos);
  EXPECT_NE(encode_base64(bytes).find('/'), std::string::npos);
}

TEST(Base64, RefusesAnyOtherText) {
  const char* cases[] = {
      "Zg",        // no padding
      "Zg=",       // short padding
      "Zg===",     // too much padding
      "Z===",      // one character of data is not a byte
      "Zh==",      // unused bits set: the same byte as "Zg=="
      "Zm9=",      // likewise for "Zm8="
      "Zg==Zg==",  // padding inside
      "Zm9v\n",    // a line end
      " Zm9v",     // white space
      "Zm 9v",     // white space inside
      "Zm9-",      // the URL-safe alphabet
      "Zm9_",      //
      "Zm9\xC3",   // a byte outside ASCII
      "=Zm9",      // padding first
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    std::vector<unsigned char> decoded{0xAA};
    EXPECT_FALSE(decode_base64(text, decoded));
    EXPECT_EQ(decoded, std::vector<unsigned char>{0xAA});
  }
}

}  // namespace
}  // namespace kst::platform
