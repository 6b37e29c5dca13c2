/*
 * Copies an archive the user picked into the Hub's folder while hashing it, and decides how such
 * an archive is checked. decide_local_archive_check weighs a typed digest, then the user's word to
 * skip checking, then a "<archive>.sha256" file beside it. That file is read by
 * read_sha256_beside, split into lines by sha256_file_digest and parsed by digest_of_line. Every
 * digest accepted passes normalize_sha256_text, so it comes out as 64 lower-case hexadecimal
 * digits.
 */
#include "install/local_archive.h"

#include <algorithm>
#include <vector>

#include "install/archive_checksum.h"
#include "install/release_installer.h"
#include "platform/activity_log.h"
#include "platform/native_file.h"
#include "platform/paths.h"

namespace kst {

namespace {

constexpr std::size_t kCopyBufferSize = std::size_t{1} << 20;
constexpr wchar_t kCopyingText[] = L"Copying archive...";

// text is taken by value, so callers may pass error itself as the text. The target is removed
// first so no failure leaves a partial copy.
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
    // Checked before each read of up to 1 MiB, so a cancel waits for at most one piece.
    if (platform::cancel_requested(cancel)) {
      copied.cancelled = true;
      static_cast<void>(target.close());  // the file goes anyway
      return fail(target_path, error, L"The copy was cancelled.");
    }
    std::size_t count = 0;
    if (!source.read(buffer.data(), buffer.size(), count)) {
      return fail(target_path, error, L"Failed to read the archive " + source_path + L".");
    }
    // The copy ends at the first empty read, not at total. The bytes copied and hashed are
    // whatever the reads return.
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
    // An empty source reports 100 at once. For 3 MiB read in 1 MiB pieces, this gives 33, 66 and
    // then 100, and each value is reported only once.
    const int percent = total == 0 ? 100 : static_cast<int>(done * 100 / total);
    if (percent != last_percent) {
      last_percent = percent;
      report_progress(progress, InstallStage::copying, percent, false, kCopyingText);
    }
  }
  // A failed close counts as a failed write, and the copy is removed.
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

// Example: "kestrune-4.2.ZIP" loses its extension, matched here in any letter case, and gives
// "4.2". A name of just ".zip" is too short to be stripped and stays whole.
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

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text) {
  // Blanks and CR are dropped at both ends, so CR LF line ends and trailing spaces do not matter.
  while (!text.empty() && (is_blank(text.front()) || text.front() == '\r')) {
    text.remove_prefix(1);
  }
  while (!text.empty() && (is_blank(text.back()) || text.back() == '\r')) {
    text.remove_suffix(1);
  }
  return text;
}

// The digest when text is exactly 64 hexadecimal digits; empty otherwise.
std::wstring hex_digest(std::string_view text) {
  // Each byte becomes one wide character, and any byte that is not a hexadecimal digit then fails
  // normalization. The exact size check comes first so the trimming in normalize_sha256_text
  // cannot accept a digest with blanks around it.
  std::wstring typed(text.begin(), text.end());
  std::wstring digest;
  return text.size() == 64 && normalize_sha256_text(typed, digest) ? digest : std::wstring();
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c = text[i];
    // Only the text is lower-cased, so prefix must be given in lower case.
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (lower != prefix[i]) {
      return false;
    }
  }
  return true;
}

// One line of a checksum file: "<hex>", "<hex>  <name>", "<hex> *<name>" or
// "SHA256 (<name>) = <hex>".
std::wstring digest_of_line(std::string_view line) {
  if (starts_with_ignoring_case(line, "sha256 (")) {
    // The last ") = " is used, so a name that itself holds ") = " still leaves only the digits
    // after it.
    const std::size_t equals = line.rfind(") = ");
    return equals == std::string_view::npos ? std::wstring() : hex_digest(line.substr(equals + 4));
  }
  // In the "<hex>  <name>" form the digest ends at the first blank or tab. The line is already
  // trimmed, so something always follows it.
  const std::size_t blank = line.find_first_of(" \t");
  if (blank == std::string_view::npos) {
    return hex_digest(line);
  }
  std::string_view name = trimmed(line.substr(blank));
  if (!name.empty() && name.front() == '*') {
    // A single leading '*' goes. "<hex> *" leaves no name and is refused.
    name.remove_prefix(1);
  }
  return name.empty() ? std::wstring() : hex_digest(line.substr(0, blank));
}

}  // namespace

std::wstring sha256_file_digest(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  // A byte-order mark counts only at the very start of the text.
  if (bytes.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    bytes.remove_prefix(kByteOrderMark.size());
  }
  std::wstring digest;
  bool seen_line = false;
  while (!bytes.empty()) {
    // When there is no further newline, end becomes the rest of the text. Taking the min with the
    // size keeps end + 1 from running past the text on the last line.
    const std::size_t end = std::min(bytes.find('\n'), bytes.size());
    const std::string_view line = trimmed(bytes.substr(0, end));
    bytes.remove_prefix(std::min(end + 1, bytes.size()));
    if (line.empty()) {
      continue;
    }
    // A second non-blank line empties the whole result even when the first was a good digest. A
    // single line that is no digest also gives empty.
    if (seen_line) {
      return {};  // a second line: which one is meant cannot be told
    }
    seen_line = true;
    digest = digest_of_line(line);
  }
  return digest;
}

Sha256Beside read_sha256_beside(const std::wstring& archive_path) {
  // A checksum file is one short line; a larger one is no checksum file.
  constexpr std::size_t kLimit = 4096;
  Sha256Beside beside;
  beside.path = archive_path + L".sha256";
  // No file gives state none, which leads to asking the user. A file that is there but unreadable,
  // too large or wrongly laid out stays malformed.
  if (!platform::path_exists(beside.path)) {
    return beside;
  }
  beside.state = Sha256Beside::State::malformed;
  platform::InputFile file;
  std::vector<char> buffer(kLimit + 1);
  std::size_t count = 0;
  // Reading up to one byte past the limit lets count above kLimit mark the file as too large.
  if (!file.open(beside.path) || !file.read(buffer.data(), buffer.size(), count) || count > kLimit) {
    return beside;
  }
  beside.digest = sha256_file_digest(std::string_view(buffer.data(), count));
  if (!beside.digest.empty()) {
    beside.state = Sha256Beside::State::digest;
  }
  return beside;
}

bool normalize_sha256_text(const std::wstring& typed, std::wstring& digest) {
  // Space, tab, CR and LF are dropped at both ends. An all-blank text fails here, which also keeps
  // last at or after first below.
  const std::size_t first = typed.find_first_not_of(L" \t\r\n");
  if (first == std::wstring::npos) {
    return false;
  }
  const std::size_t last = typed.find_last_not_of(L" \t\r\n");
  std::wstring text = typed.substr(first, last - first + 1);
  if (text.size() != 64) {
    return false;
  }
  // Example: "  ABCDEF…" with 64 digits and a newline becomes the 64 digits in lower case. Any
  // character outside 0-9, a-f and A-F refuses the whole text.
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

LocalArchiveCheck decide_local_archive_check(const std::wstring& archive_path, const DigestChoice& choice) {
  LocalArchiveCheck check;
  // A typed value wins even when it is blank: it gives bad_digest and never falls through to the
  // file beside.
  if (choice.typed) {
    if (normalize_sha256_text(*choice.typed, check.digest)) {
      check.verdict = LocalArchiveCheck::Verdict::verify;
    } else {
      check.verdict = LocalArchiveCheck::Verdict::bad_digest;
      check.problem = L"The SHA-256 must be 64 hexadecimal digits.";
    }
    return check;
  }
  // The user's word goes before the file beside: an archive they chose to
  // take unchecked is not refused for a checksum file they did not ask for.
  if (choice.install_unverified) {
    check.verdict = LocalArchiveCheck::Verdict::unverified;
    return check;
  }
  if (choice.read_file_beside) {
    const Sha256Beside beside = read_sha256_beside(archive_path);
    if (beside.state == Sha256Beside::State::digest) {
      check.verdict = LocalArchiveCheck::Verdict::verify;
      check.digest = beside.digest;
      return check;
    }
    if (beside.state == Sha256Beside::State::malformed) {
      check.verdict = LocalArchiveCheck::Verdict::bad_file_beside;
      check.problem =
          L"The checksum file " + beside.path + L" does not hold one SHA-256 digest (64 hexadecimal digits).";
      return check;
    }
  }
  // Reached when the file beside is not to be read, or when it does not exist.
  check.verdict = LocalArchiveCheck::Verdict::ask_user;
  check.problem = L"No SHA-256 was given for " + archive_path + L", so it cannot be verified.";
  return check;
}

}  // namespace kst
