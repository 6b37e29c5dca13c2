#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kst::testing {

// One member of a test archive. A name ending in "/" is a folder; a link
// member is a symbolic link whose target is bytes, marked as made on Unix
// (the form the extractors turn into links).
struct ZipMember {
  std::string name;  // "/"-separated, relative
  std::string bytes;
  bool link = false;
};

// Writes a zip file whose members are stored uncompressed, in the given
// order, with local headers, a central directory and its end record: the
// simplest form every extractor reads. False when the file cannot be written.
bool write_stored_zip(const std::wstring& path, const std::vector<ZipMember>& members);

// Writes a zip file of one member holding size zero bytes, deflated: a few
// hundred kilobytes that extract to size bytes. Its headers say so, or, when
// declared_size is not 0, lie that the member is that small. False when it
// cannot be written.
bool write_zip_bomb(const std::wstring& path, const std::string& name, std::uint64_t size,
                    std::uint32_t declared_size = 0);

}  // namespace kst::testing
