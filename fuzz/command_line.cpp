// Command lines: any line splits without harm, and quoting a list of
// arguments then splitting the line gives the list back.
#include "platform/command_line.h"

#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "platform/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::wstring line = kst::platform::utf8_to_wide(input.ConsumeRandomLengthString(512));
  kst::platform::split_command_line(line);

  // A program name cannot hold a double quote; arguments may hold anything.
  std::wstring program = kst::platform::utf8_to_wide(input.ConsumeRandomLengthString(64));
  std::erase(program, L'"');
  std::vector<std::wstring> arguments = {program};
  while (input.remaining_bytes() > 0 && arguments.size() < 16) {
    std::wstring argument = kst::platform::utf8_to_wide(input.ConsumeRandomLengthString(64));
    std::erase(argument, L'\0');
    arguments.push_back(std::move(argument));
  }
  std::erase(arguments.front(), L'\0');
  FUZZ_CHECK(kst::platform::split_command_line(kst::platform::join_command_line(arguments)) == arguments);

  std::wstring quoted = kst::platform::quote_program_name(arguments.front());
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    quoted += L" " + kst::platform::quote_command_line_argument(arguments[i]);
  }
  FUZZ_CHECK(kst::platform::split_command_line(quoted) == arguments);
  return 0;
}
