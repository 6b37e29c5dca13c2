#pragma once

#include <climits>
#include <string_view>

namespace kst {

// The base-10 value of a run of ASCII digits (byte or wide text). False, with
// value untouched, when the number does not fit in a signed 32-bit value.
template <typename CharT>
bool read_decimal(std::basic_string_view<CharT> digits, int& value) {
  long long total = 0;
  for (const CharT digit : digits) {
    total = total * 10 + (digit - CharT('0'));
    if (total > INT_MAX) {
      return false;
    }
  }
  value = static_cast<int>(total);
  return true;
}

}  // namespace kst
