#pragma once

#include <string>
#include <vector>

namespace kst::testing {

// One member of a test archive. A name ending in "/" is a folder.
struct ZipMember {
  std::string name;  // "/"-separated, relative
  std::string bytes;
};

// Writes a zip file whose members are stored uncompressed, in the given
// order, with local headers, a central directory and its end record: the
// simplest form every extractor reads. False when the file cannot be written.
bool write_stored_zip(const std::wstring& path, const std::vector<ZipMember>& members);

}  // namespace kst::testing
