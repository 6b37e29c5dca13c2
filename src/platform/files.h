#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kst::platform {

// Reads the whole file into bytes. False (bytes untouched) when it cannot be
// opened or read; never throws.
bool read_file_bytes(std::wstring_view path, std::string& bytes);

// The file that a chain of symbolic links at path ends in: path itself when
// it is no link (or cannot be read as one); a relative link counts from the
// link's own folder. Long or looping chains end where they were left.
std::wstring final_link_target(std::wstring_view path);

// Creates the folder and every missing folder above it. True when a folder
// stands at the path afterwards (also when it was there already).
bool create_directories(std::wstring_view path) noexcept;

// Splits text read as text: a CR LF pair reads as LF, lines end at LF (the LF
// removed), and a last line without LF still counts. "" gives no line. The
// lines are views into bytes.
std::vector<std::string_view> split_text_lines(std::string_view bytes);

}  // namespace kst::platform
