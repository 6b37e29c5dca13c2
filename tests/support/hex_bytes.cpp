/*
 * Converts a string of hexadecimal digit pairs into bytes, high nibble first.
 */
#include "support/hex_bytes.h"

namespace kst::testing {

namespace {

unsigned char nibble(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned char>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned char>(c - 'a' + 10);
  }
  // Any character outside 0-9 and a-f goes through the upper-case formula.
  return static_cast<unsigned char>(c - 'A' + 10);
}

}  // namespace

std::vector<unsigned char> hex_bytes(std::string_view digits) {
  std::vector<unsigned char> bytes;
  // An odd final digit is left out: for "abc" the loop stops once i reaches 2 and returns the
  // single byte 0xab.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<unsigned char>((nibble(digits[i]) << 4) | nibble(digits[i + 1])));
  }
  return bytes;
}

}  // namespace kst::testing
