#pragma once

#include <string_view>

namespace kst::platform {

// Appends bytes to the end of a file with one write, creating the file when
// missing. Other openers (threads, processes, viewers) are denied nothing.
// False when the file cannot be opened or the write falls short.
bool append_to_file(std::wstring_view path, std::string_view bytes) noexcept;

}  // namespace kst::platform
