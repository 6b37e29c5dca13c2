// Windows back end of the careful file writes: CreateFileW with CREATE_NEW,
// WriteFile, FlushFileBuffers and MoveFileExW with write-through.
#include "platform/native_file.h"

#include <algorithm>
#include <atomic>

#include "platform/win32/windows_handles.h"

namespace kst::platform {

struct NewFile::State {
  UniqueFileHandle file;
  // Set by whichever writer met a full disk; write_at runs on many threads.
  std::atomic<bool> out_of_space{false};
};

namespace {

bool is_out_of_space(DWORD error) { return error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL; }

}  // namespace

NewFile::NewFile() : state_(std::make_unique<State>()) {}
NewFile::~NewFile() = default;
NewFile::NewFile(NewFile&& other) noexcept = default;
NewFile& NewFile::operator=(NewFile&& other) noexcept = default;

CreateResult NewFile::create(std::wstring_view path) noexcept {
  try {
    if (!state_) {
      state_ = std::make_unique<State>();  // after a move from this object
    }
    const std::wstring native(path);
    // CREATE_NEW fails on any existing name, a link or junction included, so
    // nothing planted at the path is ever opened. No sharing while we write.
    state_->file.reset(
        CreateFileW(native.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  } catch (...) {
    return CreateResult::failed;
  }
  if (state_->file) {
    return CreateResult::created;
  }
  const DWORD error = GetLastError();
  return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS ? CreateResult::already_exists
                                                                     : CreateResult::failed;
}

bool NewFile::open_for_update(std::wstring_view path) noexcept {
  try {
    if (!state_) {
      state_ = std::make_unique<State>();
    }
    const std::wstring native(path);
    // Readers may share it (the download reads back what it wrote); the
    // reparse point itself is opened, never followed, and then refused.
    state_->file.reset(CreateFileW(native.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                   nullptr));
  } catch (...) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information = {};
  if (!state_->file || !GetFileInformationByHandle(state_->file.get(), &information) ||
      (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
    state_->file.reset();
    return false;
  }
  return true;
}

bool NewFile::is_open() const noexcept { return state_ && state_->file; }

bool NewFile::write_at(std::uint64_t offset, std::string_view bytes) noexcept {
  if (!is_open()) {
    return false;
  }
  // With an offset in the OVERLAPPED record a synchronous write goes there;
  // the system serialises writes on one handle, so threads may share it.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::uint64_t at_offset = offset + done;
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(at_offset & 0xFFFFFFFFu);
    at.OffsetHigh = static_cast<DWORD>(at_offset >> 32);
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
    DWORD written = 0;
    if (!WriteFile(state_->file.get(), bytes.data() + done, static_cast<DWORD>(chunk), &written, &at) ||
        written == 0) {
      state_->out_of_space = is_out_of_space(GetLastError());
      return false;
    }
    done += written;
  }
  return true;
}

bool NewFile::set_size(std::uint64_t size) noexcept {
  if (!is_open()) {
    return false;
  }
  FILE_END_OF_FILE_INFO end = {};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (SetFileInformationByHandle(state_->file.get(), FileEndOfFileInfo, &end, sizeof(end))) {
    return true;
  }
  state_->out_of_space = is_out_of_space(GetLastError());
  return false;
}

bool NewFile::write_all(std::string_view bytes) noexcept {
  if (!is_open()) {
    return false;
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::size_t chunk = std::min<std::size_t>(bytes.size() - done, 1u << 30);
    DWORD written = 0;
    if (!WriteFile(state_->file.get(), bytes.data() + done, static_cast<DWORD>(chunk), &written, nullptr) ||
        written == 0) {
      state_->out_of_space = is_out_of_space(GetLastError());
      return false;
    }
    done += written;
  }
  return true;
}

bool NewFile::flush_to_disk() noexcept { return is_open() && FlushFileBuffers(state_->file.get()) != FALSE; }

bool NewFile::close() noexcept {
  if (!is_open()) {
    return false;
  }
  if (CloseHandle(state_->file.release()) != FALSE) {
    return true;
  }
  state_->out_of_space = is_out_of_space(GetLastError());
  return false;
}

bool NewFile::out_of_space() const noexcept { return state_ && state_->out_of_space; }

struct InputFile::State {
  UniqueFileHandle file;
};

InputFile::InputFile() : state_(std::make_unique<State>()) {}
InputFile::~InputFile() = default;
InputFile::InputFile(InputFile&& other) noexcept = default;
InputFile& InputFile::operator=(InputFile&& other) noexcept = default;

bool InputFile::open(std::wstring_view path, Sharing sharing) noexcept {
  try {
    if (!state_) {
      state_ = std::make_unique<State>();
    }
    const std::wstring native(path);
    const DWORD share = sharing == Sharing::everything
                            ? FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE
                            : FILE_SHARE_READ;
    state_->file.reset(CreateFileW(native.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  } catch (...) {
    return false;
  }
  return is_open();
}

bool InputFile::is_open() const noexcept { return state_ && state_->file; }

bool InputFile::read(char* buffer, std::size_t size, std::size_t& count) noexcept {
  if (!is_open()) {
    return false;
  }
  DWORD got = 0;
  const DWORD wanted = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  if (!ReadFile(state_->file.get(), buffer, wanted, &got, nullptr)) {
    return false;
  }
  count = got;
  return true;
}

bool InputFile::read_at(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& count) noexcept {
  if (!is_open()) {
    return false;
  }
  // With an offset in the OVERLAPPED record a synchronous read starts there;
  // the file pointer is restored after, so read goes on where it was.
  LARGE_INTEGER here = {};
  LARGE_INTEGER zero = {};
  if (!SetFilePointerEx(state_->file.get(), zero, &here, FILE_CURRENT)) {
    return false;
  }
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  const DWORD wanted = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
  const BOOL read_ok = ReadFile(state_->file.get(), buffer, wanted, &got, &at);
  const bool at_end = !read_ok && GetLastError() == ERROR_HANDLE_EOF;
  SetFilePointerEx(state_->file.get(), here, nullptr, FILE_BEGIN);
  if (!read_ok && !at_end) {
    return false;
  }
  count = got;
  return true;
}

bool InputFile::size(std::uint64_t& bytes) noexcept {
  LARGE_INTEGER length = {};
  if (!is_open() || !GetFileSizeEx(state_->file.get(), &length)) {
    return false;
  }
  bytes = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

bool rename_replacing(std::wstring_view from, std::wstring_view to) noexcept {
  try {
    const std::wstring source(from);
    const std::wstring target(to);
    // A reader or a virus scanner holding the target open makes the replace
    // fail for a moment: try again for about a second before giving up.
    constexpr int kAttempts = 40;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
      // Write-through: the call returns once the new name is on the disk.
      if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return true;
      }
      const DWORD error = GetLastError();
      if (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) {
        return false;
      }
      Sleep(25);
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool rename_folder_onto(std::wstring_view from, std::wstring_view to) noexcept {
  try {
    const std::wstring source(from);
    const std::wstring target(to);
    // A folder cannot be renamed onto another: an empty one standing there
    // goes first, and comes back when the rename fails.
    const bool had_empty_folder = RemoveDirectoryW(target.c_str()) != FALSE;
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH)) {
      return true;
    }
    if (had_empty_folder) {
      CreateDirectoryW(target.c_str(), nullptr);
    }
    return false;
  } catch (...) {
    return false;
  }
}

bool create_new_folder(std::wstring_view path) noexcept {
  try {
    return CreateDirectoryW(std::wstring(path).c_str(), nullptr) != FALSE;
  } catch (...) {
    return false;
  }
}

bool remove_empty_folder(std::wstring_view path) noexcept {
  try {
    return RemoveDirectoryW(std::wstring(path).c_str()) != FALSE;
  } catch (...) {
    return false;
  }
}

bool remove_file(std::wstring_view path) noexcept {
  try {
    const std::wstring native(path);
    if (DeleteFileW(native.c_str())) {
      return true;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  } catch (...) {
    return false;
  }
}

}  // namespace kst::platform
