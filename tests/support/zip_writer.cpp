#include "support/zip_writer.h"

#include <cstdint>

#include "support/temp_dir.h"

namespace kst::testing {

namespace {

void put16(std::string& out, std::uint32_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

// 1 January 2024, 12:00, in MS-DOS form.
constexpr std::uint32_t kDosTime = 12u << 11;
constexpr std::uint32_t kDosDate = ((2024u - 1980u) << 9) | (1u << 5) | 1u;

unsigned long zip_crc32(const std::string& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) {
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

bool write_stored_zip(const std::wstring& path, const std::vector<ZipMember>& members) {
  std::string file;
  std::string directory;
  for (const ZipMember& member : members) {
    const auto offset = static_cast<std::uint32_t>(file.size());
    const auto crc = static_cast<std::uint32_t>(zip_crc32(member.bytes));
    const auto size = static_cast<std::uint32_t>(member.bytes.size());
    const bool folder = !member.name.empty() && member.name.back() == '/';

    put32(file, 0x04034b50);  // local header
    put16(file, 10);          // version needed
    put16(file, 0);           // flags
    put16(file, 0);           // stored
    put16(file, kDosTime);
    put16(file, kDosDate);
    put32(file, crc);
    put32(file, size);
    put32(file, size);
    put16(file, static_cast<std::uint32_t>(member.name.size()));
    put16(file, 0);  // extra length
    file += member.name;
    file += member.bytes;

    put32(directory, 0x02014b50);  // central directory header
    put16(directory, 20);          // made by: MS-DOS, 2.0
    put16(directory, 10);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(member.name.size()));
    put16(directory, 0);                     // extra length
    put16(directory, 0);                     // comment length
    put16(directory, 0);                     // disk number
    put16(directory, 0);                     // internal attributes
    put32(directory, folder ? 0x10 : 0x20);  // MS-DOS attributes: directory or archive
    put32(directory, offset);
    directory += member.name;
  }
  const auto directory_offset = static_cast<std::uint32_t>(file.size());
  file += directory;
  put32(file, 0x06054b50);  // end of central directory
  put16(file, 0);
  put16(file, 0);
  put16(file, static_cast<std::uint32_t>(members.size()));
  put16(file, static_cast<std::uint32_t>(members.size()));
  put32(file, static_cast<std::uint32_t>(directory.size()));
  put32(file, directory_offset);
  put16(file, 0);  // comment length
  return write_file(path, file);
}

}  // namespace kst::testing
