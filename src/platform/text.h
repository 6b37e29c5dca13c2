#pragma once

#include <string>
#include <string_view>

// Conversions between the Hub's wide text and the byte text of files, pipes
// and network bodies. Invalid input never fails a conversion: bytes that are
// not valid UTF-8 and unpaired surrogates become U+FFFD.
namespace kst::platform {

std::wstring utf8_to_wide(std::string_view bytes);
std::string wide_to_utf8(std::wstring_view text);

// Appends one code point (at most U+10FFFF) as UTF-8; a surrogate's code
// as its three bytes (the extended form of wide_to_wtf8).
void append_utf8(std::string& out, char32_t code);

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

// A path written by another program (the editor's project list): UTF-8 when
// the bytes are valid UTF-8; otherwise the ANSI code page on Windows (what an
// older editor wrote), and the bytes themselves on POSIX (native_to_wide), so
// that the path names the same folder.
std::wstring decode_external_path(std::string_view bytes);

// Each byte taken as one character of the same code (0 to 255).
std::wstring bytes_to_wide(std::string_view bytes);

// The system's own bytes for names (file names, program arguments,
// environment variables) and back, losing nothing. POSIX names are any
// bytes: valid UTF-8 is decoded, and every other byte b becomes the lone
// surrogate U+DC00 + b, which wide_to_native turns back into b, so a folder
// whose name is not UTF-8 is still found by its real bytes. Windows names are
// UTF-16 already; these give UTF-8 there.
std::wstring native_to_wide(std::string_view bytes);
std::string wide_to_native(std::wstring_view text);

// Text to bytes and back without loss for every string of code units, lone
// surrogates included: UTF-8, extended so that a surrogate that is not half
// of a pair takes the three bytes its code would (the "WTF-8" form). What is
// valid UTF-16 (or UTF-32) gives plain UTF-8. wtf8_to_wide is false when the
// bytes are not of that form (text untouched).
std::string wide_to_wtf8(std::wstring_view text);
bool wtf8_to_wide(std::string_view bytes, std::wstring& text);

// The text in lower case by Unicode's simple mappings, whatever the process's
// locale ("Ü" to "ü", "Ж" to "ж"), for searches that ignore case. The
// length stays the same.
std::wstring lowercase_text(std::wstring_view text);

// Whether two texts are the same but for case, by the same mappings (file
// names and registry names, which Windows compares so).
bool equal_ignoring_case(std::wstring_view a, std::wstring_view b);

}  // namespace kst::platform
