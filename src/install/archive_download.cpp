#include "install/archive_download.h"

#include <cstdint>
#include <vector>

#include "app/activity_log.h"
#include "feed/releases_server_interface.h"
#include "install/archive_checksum.h"
#include "install/release_installer.h"
#include "platform/http.h"
#include "platform/native_file.h"

namespace kst {

namespace {

constexpr wchar_t kDownloadingText[] = L"Downloading release archive...";
constexpr wchar_t kWriteFailedText[] = L"Failed while writing the release archive to disk.";
constexpr wchar_t kDiskFullText[] = L" There is not enough space on the disk.";

const wchar_t* open_failure_text(platform::HttpError error) {
  switch (error) {
    case platform::HttpError::invalid_url:
      return L"Invalid release download URL.";
    case platform::HttpError::session:
      return L"Failed to initialize WinHTTP.";
    case platform::HttpError::connect:
      return L"Failed to connect to download host.";
    case platform::HttpError::request:
      return L"Failed to create download request.";
    default:
      return L"Failed to download release archive.";
  }
}

int percent_of(std::uint64_t received, std::uint64_t announced) {
  const std::uint64_t percent = received * 100 / announced;
  return percent > 100 ? 100 : static_cast<int>(percent);
}

bool fail(std::wstring& error, std::wstring text) {
  error = std::move(text);
  write_log_line(L"Archive download failed: " + error);
  return false;
}

std::wstring write_failure_text(const platform::NewFile& file) {
  return file.out_of_space() ? std::wstring(kWriteFailedText) + kDiskFullText
                             : std::wstring(kWriteFailedText);
}

// Copies the body into the file and the digest. Returns the failure text, or
// empty.
std::wstring copy_body(platform::HttpGetRequest& request, platform::NewFile& file, ArchiveDigest& digest,
                       std::uint64_t announced, std::uint64_t& received,
                       const ReleaseInstallProgressCallback& progress) {
  std::vector<char> buffer;
  for (;;) {
    std::size_t available = 0;
    if (const platform::HttpError failed = request.bytes_available(available);
        failed != platform::HttpError::none) {
      // A connection that ends early stops the download part-way.
      return failed == platform::HttpError::incomplete ? L"Failed while downloading release archive."
                                                       : L"Failed while reading release archive.";
    }
    if (available == 0) {
      break;
    }
    // One buffer, grown to the largest piece so far, instead of one per read.
    if (buffer.size() < available) {
      buffer.resize(available);
    }
    std::size_t count = 0;
    if (request.read(buffer.data(), available, count) != platform::HttpError::none) {
      return L"Failed while downloading release archive.";
    }
    if (!file.write_all(std::string_view(buffer.data(), count))) {
      return write_failure_text(file);
    }
    std::wstring error;
    if (!digest.add(buffer.data(), count, error)) {
      return error;
    }
    received += count;
    if (announced != 0) {
      report_progress(progress, percent_of(received, announced), false, kDownloadingText);
    }
  }
  // A connection that drops early ends the body without an error from the
  // transport; the announced size tells that the archive is incomplete.
  if (announced != 0 && received < announced) {
    return L"Failed while downloading release archive.";
  }
  return {};
}

}  // namespace

bool download_release_archive(const std::wstring& url, const std::wstring& target_path,
                              DownloadedArchive& downloaded, std::wstring& error,
                              const ReleaseInstallProgressCallback& progress,
                              const platform::HttpLimits& limits) {
  write_log_line(L"Archive download started. URL=" + url + L", Target=" + target_path);
  ArchiveDigest digest;
  if (!digest.start(error)) {
    return fail(error, error);
  }
  platform::HttpGetRequest request;
  const platform::HttpError opened = request.open(url, kHubUserAgent, limits);
  if (opened != platform::HttpError::none) {
    return fail(error, open_failure_text(opened));
  }
  const std::uint32_t status = request.status_code();
  if (status < kFirstSuccessStatus || status > kLastSuccessStatus) {
    request.close();
    return fail(error, L"Release archive returned HTTP " + std::to_wstring(status) + L".");
  }
  std::wstring length_text;
  const std::uint64_t announced =
      request.content_length_text(length_text) ? platform::parse_content_length(length_text).value_or(0) : 0;

  platform::NewFile file;
  if (file.create(target_path) != platform::CreateResult::created) {
    request.close();
    return fail(error, L"Failed to create local archive file.");
  }
  report_progress(progress, 0, announced == 0, kDownloadingText);
  std::uint64_t received = 0;
  std::wstring failure = copy_body(request, file, digest, announced, received, progress);
  request.close();
  // Bytes the system still buffers are written by close; losing them loses
  // the archive.
  if (!file.close() && failure.empty()) {
    failure = write_failure_text(file);
  }
  if (!failure.empty()) {
    return fail(error, failure);
  }
  write_log_line(L"Archive download completed. Bytes=" + std::to_wstring(received));
  downloaded.size = received;
  downloaded.sha256 = digest.finish(target_path, error);
  if (downloaded.sha256.empty()) {
    return fail(error, error);
  }
  report_progress(progress, 100, false, L"Download complete. Verifying archive...");
  return true;
}

}  // namespace kst
