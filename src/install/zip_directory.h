#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kst {

// Reads up to size bytes of a file from offset into bytes (fewer at its
// end); false on a read error.
using ReadAt = std::function<bool(std::uint64_t offset, std::size_t size, std::string& bytes)>;

// The sum of the uncompressed sizes a zip file's central directory lists
// (zip64 records included): what extracting it will write at least. Nothing
// when the file is not a zip whose directory can be read, or lists more than
// the Hub believes (a directory over 256 MiB, a sum past 2^64). Reads only
// the end of the file and the directory, whatever the file's size.
std::optional<std::uint64_t> zip_uncompressed_size(const ReadAt& read_at, std::uint64_t file_size);

}  // namespace kst
