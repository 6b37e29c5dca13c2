#pragma once

#include <cstdint>
#include <string_view>

#include "platform/file_identity.h"

namespace kst::platform {

// What a folder is and when an entry directly in it last changed, read
// together from the folder itself (a link at path is not followed: it has
// no stamp). modified is the system's own last-write time at its full
// precision (100 ns ticks on Windows, nanoseconds elsewhere), only ever
// compared for equality: the C runtime's whole seconds would miss a change
// made within the second of a measurement. False when path is no folder or
// cannot be read.
bool read_folder_stamp(std::wstring_view path, FileIdentity& identity, std::uint64_t& modified) noexcept;

}  // namespace kst::platform
