#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kst::platform {

// Reads the whole file into bytes. False (bytes untouched) when it cannot be
// opened or read; never throws.
bool read_file_bytes(std::wstring_view path, std::string& bytes);

// Splits text read as text: a CR LF pair reads as LF, lines end at LF (the LF
// removed), and a last line without LF still counts. "" gives no line.
std::vector<std::string> split_text_lines(std::string_view bytes);

}  // namespace kst::platform
