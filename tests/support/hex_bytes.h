#pragma once

#include <string_view>
#include <vector>

namespace kst::testing {

// Bytes from hexadecimal digits (either case), two per byte; test data only.
std::vector<unsigned char> hex_bytes(std::string_view digits);

}  // namespace kst::testing
