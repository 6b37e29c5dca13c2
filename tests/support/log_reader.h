#pragma once

#include <string>
#include <vector>

namespace kst::testing {

// Removes the activity log beside the running test program.
void reset_activity_log();

// The messages of the activity log in order, each without its timestamp
// prefix and its CR LF (a message may itself hold line breaks).
std::vector<std::wstring> read_log_messages();

// The same messages as the UTF-8 bytes the log holds.
std::vector<std::string> read_log_messages_utf8();

// True when some message of the log equals text exactly.
bool log_has_message(const std::vector<std::wstring>& messages, const std::wstring& text);

// The first message that starts with prefix, or empty.
std::wstring log_message_starting_with(const std::vector<std::wstring>& messages, const std::wstring& prefix);

}  // namespace kst::testing
