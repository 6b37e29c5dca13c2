#include "platform/base64.h"

#include <cstdint>
#include <utility>

namespace kst::platform {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The six bits a character stands for; -1 when it is not of the alphabet.
int sextet(char c) {
  if (c >= 'A' && c <= 'Z') {
    return c - 'A';
  }
  if (c >= 'a' && c <= 'z') {
    return c - 'a' + 26;
  }
  if (c >= '0' && c <= '9') {
    return c - '0' + 52;
  }
  if (c == '+') {
    return 62;
  }
  if (c == '/') {
    return 63;
  }
  return -1;
}

}  // namespace

std::string encode_base64(const std::vector<unsigned char>& bytes) {
  std::string text;
  text.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = std::uint32_t{bytes[i]} << 16;
    if (left > 1) {
      group |= std::uint32_t{bytes[i + 1]} << 8;
    }
    if (left > 2) {
      group |= bytes[i + 2];
    }
    text.push_back(kAlphabet[(group >> 18) & 0x3F]);
    text.push_back(kAlphabet[(group >> 12) & 0x3F]);
    text.push_back(left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=');
    text.push_back(left > 2 ? kAlphabet[group & 0x3F] : '=');
  }
  return text;
}

bool decode_base64(std::string_view text, std::vector<unsigned char>& bytes) {
  if (text.size() % 4 != 0) {
    return false;
  }
  std::vector<unsigned char> out;
  out.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    // Padding: none, or "=" as the fourth character, or "==" as the third
    // and fourth, and only in the last group.
    std::size_t padding = 0;
    if (last && text[i + 3] == '=') {
      padding = text[i + 2] == '=' ? 2 : 1;
    }
    std::uint32_t group = 0;
    for (std::size_t j = 0; j < 4; ++j) {
      int value = 0;
      if (j < 4 - padding) {
        value = sextet(text[i + j]);
        if (value < 0) {
          return false;
        }
      }
      group = (group << 6) | static_cast<std::uint32_t>(value);
    }
    // The bits the padding leaves over must be zero, or two texts would read
    // as the same bytes.
    if ((padding == 1 && (group & 0xFF) != 0) || (padding == 2 && (group & 0xFFFF) != 0)) {
      return false;
    }
    out.push_back(static_cast<unsigned char>(group >> 16));
    if (padding < 2) {
      out.push_back(static_cast<unsigned char>(group >> 8));
    }
    if (padding < 1) {
      out.push_back(static_cast<unsigned char>(group));
    }
  }
  bytes = std::move(out);
  return true;
}

}  // namespace kst::platform
