#pragma once

#include <string>
#include <string_view>

#include "platform/local_time.h"

namespace kst {

// "Kestrune Hub.log" beside the executable, or in the current folder when the
// executable's path cannot be read.
std::wstring log_file_path();

// "YYYY-MM-DD hh:mm:ss.mmm", every field zero-padded to its fixed width.
std::wstring format_log_timestamp(const platform::LocalTime& time);

// Appends "[timestamp] message" and CR LF to the log as UTF-8, in one write
// to a file opened and closed for this line alone. Failures are silent.
void write_log_line(std::wstring_view message);

}  // namespace kst
