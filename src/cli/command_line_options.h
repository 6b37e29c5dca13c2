#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// kestrune-hub's command line: its usage text and the reading of a
// command's words and options.
namespace kst {

// The whole usage, as --help prints it.
extern const wchar_t kCommandLineUsage[];

// The usage lines of one command (all of them for an unknown one).
std::wstring usage_of(std::wstring_view command);

// A command's words and options: flags ("--json") and valued options
// ("--into PARENT") after the command's own words. A valued option given
// more than once: value() is the last, values_of() every one in order.
struct CommandOptions {
  std::vector<std::wstring> words;
  std::set<std::wstring> flags;
  std::map<std::wstring, std::wstring> values;
  std::map<std::wstring, std::vector<std::wstring>> every_value;

  bool has(const wchar_t* flag) const { return flags.count(flag) != 0; }
  std::optional<std::wstring> value(const wchar_t* name) const {
    const auto found = values.find(name);
    return found == values.end() ? std::nullopt : std::optional<std::wstring>(found->second);
  }
  std::vector<std::wstring> values_of(const wchar_t* name) const {
    const auto found = every_value.find(name);
    return found == every_value.end() ? std::vector<std::wstring>{} : found->second;
  }
};

// Reads the arguments from index first on: flags and valued options of the
// command, words for the rest. False with problem set on an unknown option
// or a value missing.
bool parse_options(const std::vector<std::wstring>& arguments, std::size_t first,
                   const std::set<std::wstring>& flags, const std::set<std::wstring>& valued,
                   CommandOptions& options, std::wstring& problem);

}  // namespace kst
