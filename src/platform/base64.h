#pragma once

#include <string>
#include <string_view>
#include <vector>

// Base64 with the standard alphabet and "=" padding (RFC 4648, section 4).
namespace kst::platform {

std::string encode_base64(const std::vector<unsigned char>& bytes);

// Strict: the text is whole groups of four characters of the alphabet, with
// "=" only as the padding of the last group, no white space, and the unused
// bits of the last character zero. So each byte string has exactly one text
// that reads back as it, and text that is not that text is refused. False
// (bytes untouched) otherwise.
[[nodiscard]] bool decode_base64(std::string_view text, std::vector<unsigned char>& bytes);

}  // namespace kst::platform
