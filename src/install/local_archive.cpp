#include "install/local_archive.h"

#include <vector>

#include "app/activity_log.h"
#include "install/archive_checksum.h"
#include "install/release_installer.h"
#include "platform/native_file.h"
#include "platform/paths.h"

namespace kst {

namespace {

constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;
constexpr wchar_t kCopyingText[] = L"Copying archive...";

bool fail(const std::wstring& target_path, std::wstring& error, std::wstring text) {
  platform::remove_file(target_path);
  error = std::move(text);
  write_log_line(L"Archive copy failed: " + error);
  return false;
}

}  // namespace

bool copy_local_archive(const std::wstring& source_path, const std::wstring& target_path,
                        DownloadedArchive& copied, std::wstring& error,
                        const ReleaseInstallProgressCallback& progress, const platform::CancelToken* cancel) {
  write_log_line(L"Archive copy started. Source=" + source_path + L", Target=" + target_path);
  platform::InputFile source;
  std::uint64_t total = 0;
  if (!source.open(source_path, platform::InputFile::Sharing::deny_writes) || !source.size(total)) {
    return fail(target_path, error, L"Failed to open the archive " + source_path + L".");
  }
  ArchiveDigest digest;
  if (!digest.start(error)) {
    return fail(target_path, error, error);
  }
  platform::NewFile target;
  if (target.create(target_path) != platform::CreateResult::created) {
    return fail(target_path, error, L"Failed to create local archive file.");
  }
  std::vector<char> buffer(kCopyBufferSize);
  std::uint64_t done = 0;
  int last_percent = -1;
  for (;;) {
    if (platform::cancel_requested(cancel)) {
      copied.cancelled = true;
      static_cast<void>(target.close());  // the file goes anyway
      return fail(target_path, error, L"The copy was cancelled.");
    }
    std::size_t count = 0;
    if (!source.read(buffer.data(), buffer.size(), count)) {
      return fail(target_path, error, L"Failed to read the archive " + source_path + L".");
    }
    if (count == 0) {
      break;
    }
    if (!target.write_all(std::string_view(buffer.data(), count))) {
      const bool full = target.out_of_space();
      static_cast<void>(target.close());  // the file goes anyway
      return fail(target_path, error,
                  std::wstring(L"Failed while writing the release archive to disk.") +
                      (full ? L" There is not enough space on the disk." : L""));
    }
    if (!digest.add(buffer.data(), count, error)) {
      static_cast<void>(target.close());  // the file goes anyway
      return fail(target_path, error, error);
    }
    done += count;
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (percent != last_percent) {
      last_percent = percent;
      report_progress(progress, percent, false, kCopyingText);
    }
  }
  if (!target.close()) {
    return fail(target_path, error, L"Failed while writing the release archive to disk.");
  }
  copied.size = done;
  copied.sha256 = digest.finish(target_path, error);
  if (copied.sha256.empty()) {
    return fail(target_path, error, error);
  }
  write_log_line(L"Archive copy completed. Bytes=" + std::to_wstring(done));
  return true;
}

std::wstring version_from_archive_name(const std::wstring& archive_path) {
  std::wstring name = platform::file_name(archive_path);
  constexpr std::wstring_view kZip = L".zip";
  if (name.size() > kZip.size()) {
    std::wstring extension = name.substr(name.size() - kZip.size());
    for (wchar_t& c : extension) {
      c = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c;
    }
    if (extension == kZip) {
      name.resize(name.size() - kZip.size());
    }
  }
  const std::size_t first_digit = name.find_first_of(L"0123456789");
  return first_digit == std::wstring::npos ? name : name.substr(first_digit);
}

std::wstring read_sha256_beside(const std::wstring& archive_path) {
  // A checksum file is one short line; a larger one is not read.
  constexpr std::size_t kLimit = 4096;
  platform::InputFile file;
  std::vector<char> buffer(kLimit + 1);
  std::size_t count = 0;
  if (!file.open(archive_path + L".sha256") || !file.read(buffer.data(), buffer.size(), count) ||
      count > kLimit) {
    return {};
  }
  std::wstring first_word;
  for (std::size_t i = 0; i < count && first_word.size() <= 64; ++i) {
    const char c = buffer[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '*') {
      if (!first_word.empty()) {
        break;
      }
      continue;
    }
    first_word.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  std::wstring digest;
  return normalize_sha256_text(first_word, digest) ? digest : std::wstring();
}

bool normalize_sha256_text(const std::wstring& typed, std::wstring& digest) {
  const std::size_t first = typed.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) {
    digest.clear();
    return true;
  }
  const std::size_t last = typed.find_last_not_of(L" \t\r\n");
  std::wstring text = typed.substr(first, last - first + 1);
  if (text.size() != 64) {
    return false;
  }
  for (wchar_t& c : text) {
    if (c >= L'A' && c <= L'F') {
      c = static_cast<wchar_t>(c - L'A' + L'a');
    } else if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f'))) {
      return false;
    }
  }
  digest = std::move(text);
  return true;
}

}  // namespace kst
