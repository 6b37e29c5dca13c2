/*
 * Works out how many bytes extracting a zip will write, reading only the file's tail and its
 * central directory through read_at. find_directory searches the last 22 + 65535 bytes for the end
 * record and returns the directory's entry count, size and offset. When any of the classic end
 * record's fields is saturated, it follows the zip64 locator to the zip64 end record instead.
 * zip_uncompressed_size checks that place against the file's size and reads the whole directory in
 * one call. It then walks the entries in order and sums each one's uncompressed size from
 * entry_size, refusing anything truncated or overflowing.
 */
#include "install/zip_directory.h"

#include <string_view>

namespace kst {

namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kEntrySignature = 0x02014b50;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::size_t kEndRecordBytes = 22;
constexpr std::size_t kLocatorBytes = 20;
constexpr std::size_t kZip64EndBytes = 56;
constexpr std::size_t kEntryBytes = 46;
constexpr std::size_t kMaxCommentBytes = 65535;
constexpr std::uint64_t kMaxDirectoryBytes = std::uint64_t{256} << 20;

// Builds the value by walking from the highest byte down to the lowest, so the bytes 0x34 0x12 at
// width 2 give 0x1234; the caller must keep at + width inside bytes.
std::uint64_t little_endian(std::string_view bytes, std::size_t at, std::size_t width) {
  std::uint64_t value = 0;
  for (std::size_t i = width; i > 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i - 1]);
  }
  return value;
}

std::uint16_t read16(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint16_t>(little_endian(bytes, at, 2));
}
std::uint32_t read32(std::string_view bytes, std::size_t at) {
  return static_cast<std::uint32_t>(little_endian(bytes, at, 4));
}
std::uint64_t read64(std::string_view bytes, std::size_t at) { return little_endian(bytes, at, 8); }

// A read that succeeds but returns fewer bytes, because the file ends first, counts as failure, so
// every later fixed-offset read on the result stays in range.
bool read_exactly(const ReadAt& read_at, std::uint64_t offset, std::size_t size, std::string& bytes) {
  return read_at(offset, size, bytes) && bytes.size() == size;
}

// Where the directory is and how many entries it holds.
struct DirectoryPlace {
  std::uint64_t entries = 0;
  std::uint64_t size = 0;
  std::uint64_t offset = 0;
};

// The end record is the last one with its signature whose comment reaches
// exactly to the end of the file.
std::optional<std::size_t> find_end_record(std::string_view tail) {
  if (tail.size() < kEndRecordBytes) {
    return std::nullopt;
  }
  // Scans backwards from the last offset where a whole 22-byte record fits, so the record nearest
  // the end wins; with a 100-byte tail, at starts at 78 and counts down to 0. The comment-length
  // test rejects a signature that appears inside a comment or inside data.
  for (std::size_t at = tail.size() - kEndRecordBytes + 1; at-- > 0;) {
    if (read32(tail, at) == kEndSignature && at + kEndRecordBytes + read16(tail, at + 20) == tail.size()) {
      return at;
    }
  }
  return std::nullopt;
}

std::optional<DirectoryPlace> find_directory(const ReadAt& read_at, std::uint64_t file_size) {
  // A file smaller than the largest possible end record and comment is read whole, and tail_start
  // is then 0.
  const std::uint64_t tail_size = std::min<std::uint64_t>(file_size, kEndRecordBytes + kMaxCommentBytes);
  const std::uint64_t tail_start = file_size - tail_size;
  std::string tail;
  if (!read_exactly(read_at, tail_start, static_cast<std::size_t>(tail_size), tail)) {
    return std::nullopt;
  }
  const std::optional<std::size_t> end = find_end_record(tail);
  if (!end) {
    return std::nullopt;
  }
  DirectoryPlace place;
  place.entries = read16(tail, *end + 10);
  place.size = read32(tail, *end + 12);
  place.offset = read32(tail, *end + 16);
  // One saturated field is enough to take all three figures from the zip64 end record.
  const bool zip64 = place.entries == 0xFFFF || place.size == 0xFFFFFFFF || place.offset == 0xFFFFFFFF;
  if (!zip64) {
    return place;
  }
  // The zip64 locator stands just before the end record and names the zip64
  // end record, which holds the real figures.
  const std::uint64_t end_offset = tail_start + *end;
  std::string locator;
  // Checking end_offset against kLocatorBytes first keeps the subtraction from wrapping below
  // zero.
  if (end_offset < kLocatorBytes ||
      !read_exactly(read_at, end_offset - kLocatorBytes, kLocatorBytes, locator) ||
      read32(locator, 0) != kZip64LocatorSignature) {
    return std::nullopt;
  }
  const std::uint64_t record_offset = read64(locator, 8);
  std::string record;
  // The record offset is an absolute position in the file; a record that runs past the end fails
  // read_exactly.
  if (record_offset > file_size || !read_exactly(read_at, record_offset, kZip64EndBytes, record) ||
      read32(record, 0) != kZip64EndSignature) {
    return std::nullopt;
  }
  place.entries = read64(record, 32);
  place.size = read64(record, 40);
  place.offset = read64(record, 48);
  return place;
}

// An entry's uncompressed size; a zip64 extra field gives it when the
// entry's own field is full.
std::optional<std::uint64_t> entry_size(std::string_view entry, std::string_view extra) {
  const std::uint64_t size = read32(entry, 24);
  if (size != 0xFFFFFFFF) {
    return size;
  }
  // Walks the extra field's id and length blocks. A block whose length runs past the field makes
  // the entry unreadable, and a zip64 block shorter than 8 bytes gives nothing.
  for (std::size_t at = 0; at + 4 <= extra.size();) {
    const std::uint16_t id = read16(extra, at);
    const std::uint16_t length = read16(extra, at + 2);
    if (at + 4 + length > extra.size()) {
      return std::nullopt;
    }
    if (id == kZip64ExtraId) {
      // The uncompressed size comes first in the zip64 field.
      return length >= 8 ? std::optional<std::uint64_t>(read64(extra, at + 4)) : std::nullopt;
    }
    at += 4 + length;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint64_t> zip_uncompressed_size(const ReadAt& read_at, std::uint64_t file_size) {
  const std::optional<DirectoryPlace> place = find_directory(read_at, file_size);
  // The offset is compared with file_size before the size is compared with file_size - offset, so
  // offset + size is never formed and cannot wrap. The 256 MiB cap keeps the size_t cast below
  // from truncating.
  if (!place || place->size > kMaxDirectoryBytes || place->offset > file_size ||
      place->size > file_size - place->offset) {
    return std::nullopt;
  }
  std::string directory;
  if (!read_exactly(read_at, place->offset, static_cast<std::size_t>(place->size), directory)) {
    return std::nullopt;
  }
  std::uint64_t total = 0;
  std::size_t at = 0;
  // The entry count is used only as a loop bound. Each pass first checks that a full 46-byte fixed
  // part remains, so a count larger than the directory fails rather than reading past it. Zero
  // entries give 0, and bytes after the last counted entry are ignored.
  for (std::uint64_t index = 0; index < place->entries; ++index) {
    if (directory.size() - at < kEntryBytes || read32(directory, at) != kEntrySignature) {
      return std::nullopt;
    }
    // The name, the extra field and the comment follow the fixed part in that order, which is why
    // the extra field starts after the name.
    const std::size_t name_length = read16(directory, at + 28);
    const std::size_t extra_length = read16(directory, at + 30);
    const std::size_t comment_length = read16(directory, at + 32);
    const std::size_t length = kEntryBytes + name_length + extra_length + comment_length;
    if (directory.size() - at < length) {
      return std::nullopt;
    }
    const std::string_view entry(directory.data() + at, kEntryBytes);
    const std::string_view extra(directory.data() + at + kEntryBytes + name_length, extra_length);
    const std::optional<std::uint64_t> size = entry_size(entry, extra);
    // A sum that would pass UINT64_MAX is refused rather than allowed to wrap.
    if (!size || *size > UINT64_MAX - total) {
      return std::nullopt;
    }
    total += *size;
    at += length;
  }
  return total;
}

}  // namespace kst
