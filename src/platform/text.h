#pragma once

#include <string>
#include <string_view>

// Conversions between the Hub's wide text and the byte text of files, pipes
// and network bodies. Invalid input never fails a conversion: bytes that are
// not valid UTF-8 and unpaired surrogates become U+FFFD.
namespace kst::platform {

std::wstring utf8_to_wide(std::string_view bytes);
std::string wide_to_utf8(std::wstring_view text);

// The system's single-byte ("ANSI") code page on Windows; Latin-1 elsewhere.
std::wstring ansi_to_wide(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

// Decodes the UTF-8 sequence that starts at bytes[index] into code. Returns its
// length in bytes, or 0 when the bytes there are not a valid, shortest-form
// sequence of a code point outside the surrogate range.
std::size_t decode_utf8_sequence(std::string_view bytes, std::size_t index, char32_t& code);

// Text written by another program whose encoding is not declared: UTF-8 when
// the bytes are valid UTF-8 (pure ASCII included), else the ANSI code page.
std::wstring decode_external_text(std::string_view bytes);

// Each byte taken as one character of the same code (0 to 255).
std::wstring bytes_to_wide(std::string_view bytes);

}  // namespace kst::platform
