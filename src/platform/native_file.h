#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Files written the careful way: created new (never through something already
// at the path, a planted link included), written whole, flushed to disk, and
// put in place with one rename. The algorithms that need this (the settings
// file, the version marker, downloads) are written once over these steps.
namespace kst::platform {

enum class CreateResult {
  created,
  already_exists,  // something (file, folder, link) is at the path already
  failed,          // any other reason: missing folder, no access, no space...
};

// A file this process created and is writing; closed when the object goes.
class NewFile {
 public:
  NewFile();
  ~NewFile();
  NewFile(NewFile&& other) noexcept;
  NewFile& operator=(NewFile&& other) noexcept;
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Creates the file exclusively, for writing. Links at the path are never
  // followed: anything already there gives already_exists.
  [[nodiscard]] CreateResult create(std::wstring_view path) noexcept;

  // Opens a file this process made earlier (a download to continue) for
  // reading and writing anywhere in it, never through a link:
  // false when the path is a link or anything but a regular file. Others
  // may read it meanwhile (the download reads back what it wrote to hash it).
  [[nodiscard]] bool open_for_update(std::wstring_view path) noexcept;

  bool is_open() const noexcept;

  // Writes every byte; false on any shortfall (a full disk, an I/O error).
  [[nodiscard]] bool write_all(std::string_view bytes) noexcept;

  // Writes every byte at offset, without moving where write_all goes on.
  // Several threads may write at once, each to bytes of its own.
  [[nodiscard]] bool write_at(std::uint64_t offset, std::string_view bytes) noexcept;

  // Makes the file size bytes long: cut, or grown with zeros (which the file
  // system need not store until they are written).
  [[nodiscard]] bool set_size(std::uint64_t size) noexcept;

  // Asks the system to put the written bytes on the disk before returning.
  [[nodiscard]] bool flush_to_disk() noexcept;

  // Closes the file; false when the system reported an error while closing.
  [[nodiscard]] bool close() noexcept;

  // Whether the last failed write or close failed because the volume (or the
  // user's quota on it) is full.
  bool out_of_space() const noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// An existing file opened for reading; closed when the object goes.
class InputFile {
 public:
  enum class Sharing {
    // Others may read, write, rename and delete it meanwhile (on Windows a
    // reader without delete sharing would make a concurrent replace fail).
    everything,
    // Others may read it, but nobody may change it while it is open here.
    deny_writes,
  };

  InputFile();
  ~InputFile();
  InputFile(InputFile&& other) noexcept;
  InputFile& operator=(InputFile&& other) noexcept;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  [[nodiscard]] bool open(std::wstring_view path, Sharing sharing = Sharing::everything) noexcept;
  bool is_open() const noexcept;

  // Reads up to size bytes; count 0 at the end of the file. False on an error.
  [[nodiscard]] bool read(char* buffer, std::size_t size, std::size_t& count) noexcept;

  // Reads up to size bytes from offset, without moving where read goes on.
  [[nodiscard]] bool read_at(std::uint64_t offset, char* buffer, std::size_t size,
                             std::size_t& count) noexcept;

  // The file's size in bytes.
  [[nodiscard]] bool size(std::uint64_t& bytes) noexcept;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Puts the file at from in the place of to, replacing what is there, in one
// step that a reader sees either before or after, and waits until the new
// name is on the disk. Both paths lie in the same folder.
[[nodiscard]] bool rename_replacing(std::wstring_view from, std::wstring_view to) noexcept;

// Renames the folder at from to to (in the same folder of the volume). An
// empty folder standing at to is replaced; anything else there makes it fail.
[[nodiscard]] bool rename_folder_onto(std::wstring_view from, std::wstring_view to) noexcept;

// Creates one new folder; false when anything is at the path already or the
// folder above is missing.
[[nodiscard]] bool create_new_folder(std::wstring_view path) noexcept;

// Removes an empty folder; false otherwise.
bool remove_empty_folder(std::wstring_view path) noexcept;

// Removes a file (or a link, never what it points to); a missing file is no error.
bool remove_file(std::wstring_view path) noexcept;

}  // namespace kst::platform
