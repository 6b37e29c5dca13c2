/*
 * Converts text and numbers to and from the raw little-endian bytes a RegistryValue holds. Text is
 * written as 16-bit units followed by one NUL unit, and read back by pairing bytes. Numbers are
 * four bytes, least significant first, and reading requires exactly four bytes.
 */
#include "platform/classes_registry.h"

namespace kst::platform {

RegistryValue registry_text(std::wstring_view text) {
  RegistryValue value;
  value.type = kRegistryText;
  value.bytes.reserve((text.size() + 1) * 2);
  for (const wchar_t unit : text) {
    // One UTF-16 unit each, as Windows' wchar_t holds them.
    const auto code = static_cast<std::uint16_t>(static_cast<std::uint32_t>(unit) & 0xFFFFU);
    value.bytes.push_back(static_cast<std::uint8_t>(code & 0xFFU));
    value.bytes.push_back(static_cast<std::uint8_t>(code >> 8U));
  }
  value.bytes.push_back(0);
  value.bytes.push_back(0);
  return value;
}

RegistryValue registry_number(std::uint32_t number) {
  RegistryValue value;
  value.type = kRegistryNumber;
  for (int shift = 0; shift < 32; shift += 8) {
    value.bytes.push_back(static_cast<std::uint8_t>((number >> shift) & 0xFFU));
  }
  return value;
}

std::optional<std::wstring> text_of(const RegistryValue& value) {
  // An odd byte count cannot be split into 16-bit units, so it is refused rather than cut short.
  if ((value.type != kRegistryText && value.type != kRegistryExpandableText) || value.bytes.size() % 2 != 0) {
    return std::nullopt;
  }
  std::wstring text;
  text.reserve(value.bytes.size() / 2);
  for (std::size_t i = 0; i < value.bytes.size(); i += 2) {
    const auto code = static_cast<std::uint16_t>(value.bytes[i] | (value.bytes[i + 1] << 8U));
    text.push_back(static_cast<wchar_t>(code));
  }
  // Every trailing NUL is stripped, not only one, so a value padded with several NULs reads the
  // same; NULs inside the text are kept.
  while (!text.empty() && text.back() == L'\0') {
    text.pop_back();
  }
  return text;
}

std::optional<std::uint32_t> number_of(const RegistryValue& value) {
  if (value.type != kRegistryNumber || value.bytes.size() != 4) {
    return std::nullopt;
  }
  std::uint32_t number = 0;
  // Reads from the last byte back, so the bytes 0x01 0x00 0x00 0x00 give 1, the order
  // registry_number writes them in.
  for (int i = 3; i >= 0; --i) {
    number = (number << 8U) | value.bytes[static_cast<std::size_t>(i)];
  }
  return number;
}

}  // namespace kst::platform
