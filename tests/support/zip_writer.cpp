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

    put32(directory, 0x02014b50);                         // central directory header
    put16(directory, member.link ? (3u << 8) | 30 : 20);  // made by: Unix 3.0, or MS-DOS 2.0
    put16(directory, 10);
    put16(directory, 0);
    put16(directory, 0);
    put16(directory, kDosTime);
    put16(directory, kDosDate);
    put32(directory, crc);
    put32(directory, size);
    put32(directory, size);
    put16(directory, static_cast<std::uint32_t>(member.name.size()));
    put16(directory, 0);  // extra length
    put16(directory, 0);  // comment length
    put16(directory, 0);  // disk number
    put16(directory, 0);  // internal attributes
    // A link carries its Unix mode (a link, rwxrwxrwx) in the high half.
    put32(directory, member.link ? (0120777u << 16) : folder ? 0x10 : 0x20);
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

namespace {

// Writes deflate bits least significant first, as the format asks.
class BitWriter {
 public:
  // Writes a Huffman code: its bits go most significant first.
  void put_code(std::uint32_t code, int length) {
    for (int bit = length - 1; bit >= 0; --bit) {
      put_bit((code >> bit) & 1u);
    }
  }
  void put_bits(std::uint32_t value, int count) {
    for (int bit = 0; bit < count; ++bit) {
      put_bit((value >> bit) & 1u);
    }
  }
  std::string finish() {
    if (used_ != 0) {
      bytes_.push_back(static_cast<char>(current_));
    }
    return bytes_;
  }

 private:
  void put_bit(std::uint32_t bit) {
    current_ |= bit << used_;
    if (++used_ == 8) {
      bytes_.push_back(static_cast<char>(current_));
      current_ = 0;
      used_ = 0;
    }
  }
  std::string bytes_;
  std::uint32_t current_ = 0;
  int used_ = 0;
};

// size zero bytes as one block with the fixed codes: a literal zero, then
// copies of 258 bytes from 1 byte back, then shorter literals.
std::string deflated_zeros(std::uint64_t size) {
  BitWriter bits;
  bits.put_bits(1, 1);  // the last block
  bits.put_bits(1, 2);  // fixed Huffman codes
  std::uint64_t written = 0;
  const auto literal_zero = [&] {
    bits.put_code(0x30, 8);  // literal 0
    ++written;
  };
  if (size > 0) {
    literal_zero();
  }
  while (size - written >= 258) {
    bits.put_code(0xC5, 8);  // length code 285: 258 bytes
    bits.put_code(0, 5);     // distance code 0: 1 byte back
    written += 258;
  }
  while (written < size) {
    literal_zero();
  }
  bits.put_code(0, 7);  // end of block
  return bits.finish();
}

std::uint32_t crc32_of_zeros(std::uint64_t size) {
  // A zero byte changes the value by the table's entry of its low byte.
  std::uint32_t table[256];
  for (std::uint32_t index = 0; index < 256; ++index) {
    std::uint32_t value = index;
    for (int bit = 0; bit < 8; ++bit) {
      value = (value >> 1) ^ (0xEDB88320u & (0u - (value & 1u)));
    }
    table[index] = value;
  }
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::uint64_t i = 0; i < size; ++i) {
    crc = table[crc & 0xFFu] ^ (crc >> 8);
  }
  return crc ^ 0xFFFFFFFFu;
}

}  // namespace

bool write_zip_bomb(const std::wstring& path, const std::string& name, std::uint64_t size,
                    std::uint32_t declared_size) {
  const std::string data = deflated_zeros(size);
  const std::uint32_t crc = crc32_of_zeros(size);
  std::string file;
  std::string directory;
  const auto header = [&](std::string& out, bool central) {
    put32(out, central ? 0x02014b50 : 0x04034b50);
    if (central) {
      put16(out, 20);
    }
    put16(out, 20);  // version needed: deflate
    put16(out, 0);
    put16(out, 8);  // deflated
    put16(out, kDosTime);
    put16(out, kDosDate);
    put32(out, crc);
    put32(out, static_cast<std::uint32_t>(data.size()));
    put32(out, declared_size != 0 ? declared_size : static_cast<std::uint32_t>(size));
    put16(out, static_cast<std::uint32_t>(name.size()));
    put16(out, 0);
    if (central) {
      put16(out, 0);
      put16(out, 0);
      put16(out, 0);
      put32(out, 0x20);
      put32(out, 0);  // the local header's offset
    }
    out += name;
  };
  header(file, false);
  file += data;
  header(directory, true);
  const auto directory_offset = static_cast<std::uint32_t>(file.size());
  file += directory;
  put32(file, 0x06054b50);
  put16(file, 0);
  put16(file, 0);
  put16(file, 1);
  put16(file, 1);
  put32(file, static_cast<std::uint32_t>(directory.size()));
  put32(file, directory_offset);
  put16(file, 0);
  return write_file(path, file);
}

}  // namespace kst::testing
