/*
 * Reads and writes the scheme's three text forms: a one-line public key, a three-line signature
 * file and a three-line private key file. It also checks a manifest against the trusted keys. Each
 * reader parses line by line with take_line and the per-line readers, fills a local value and
 * moves it into the caller's only on success, so a failed read leaves the output untouched and
 * sets reason. verify_manifest_signature reads the signature file, then tries each trusted key
 * whose id matches, handing the curve work to platform/signature.h.
 */
#include "feed/feed_signature.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "platform/base64.h"
#include "platform/sha256.h"
#include "platform/signature.h"

namespace kst {

namespace {

constexpr std::string_view kKeyPrefix = "kestrune-ecdsa-p256:";
constexpr std::string_view kMagic = "kestrune-feed-signature ";
constexpr std::string_view kKeyField = "key ";
constexpr std::string_view kSignatureField = "signature ";
constexpr std::string_view kVersion = "1";
constexpr std::string_view kPrivateMagic = "kestrune-feed-private-key ";
constexpr std::string_view kPrivateField = "private ";
constexpr std::string_view kPublicField = "public ";
constexpr std::size_t kKeyIdDigits = 16;
// Enough digits for any version a later Hub may write, few enough that the
// reason quoting it stays short.
constexpr std::size_t kMaxVersionDigits = 9;

// Lets a reader set the reason and return false in one statement.
bool fail(std::wstring& reason, std::wstring text) {
  reason = std::move(text);
  return false;
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// Takes the next line off rest, without its "\n" or "\r\n"; ended is false
// when no "\n" was left (the line is then the rest of the bytes).
struct Line {
  std::string_view text;
  bool ended = false;
};

// Example: "a\r\nb" yields "a" (ended) and leaves "b"; taking again yields "b" (not ended) and
// leaves nothing. Only a "\r" right before the "\n" is stripped.
Line take_line(std::string_view& rest) {
  Line line;
  const std::size_t end = rest.find('\n');
  line.ended = end != std::string_view::npos;
  line.text = rest.substr(0, end);
  rest.remove_prefix(line.ended ? end + 1 : rest.size());
  if (line.ended && line.text.ends_with('\r')) {
    line.text.remove_suffix(1);
  }
  return line;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_lower_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f'); }

bool all_of(std::string_view text, bool (*test)(char)) {
  for (const char c : text) {
    if (!test(c)) {
      return false;
    }
  }
  return true;
}

// Writes two digits per byte until digits is reached, then cuts to digits, so 16 digits take the
// first 8 bytes.
std::string lower_hex(const std::vector<unsigned char>& bytes, std::size_t digits) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; text.size() < digits && i < bytes.size(); ++i) {
    text.push_back(kDigits[bytes[i] >> 4]);
    text.push_back(kDigits[bytes[i] & 0x0F]);
  }
  text.resize(std::min(text.size(), digits));
  return text;
}

// Each char becomes one wchar_t, which is correct only for ASCII such as the magic strings and the
// checked digits.
std::wstring widen_ascii(std::string_view text) { return std::wstring(text.begin(), text.end()); }

// The first line of either file: magic is "kestrune-feed-signature " or
// "kestrune-feed-private-key "; what names the file's content and title the
// file, in the reasons.
struct FileKind {
  std::string_view magic;
  const wchar_t* what;
  const wchar_t* title;
};

constexpr FileKind kSignatureKind = {kMagic, L"feed signature", L"Signature file"};
constexpr FileKind kPrivateKeyKind = {kPrivateMagic, L"feed private key", L"Private key file"};

// The version is checked as digits before it is compared with "1": "kestrune-feed-signature 2" is
// reported as unsupported, while "x" or ten digits is reported as not a number.
bool read_version_line(std::string_view line, const FileKind& kind, std::wstring& reason) {
  if (!starts_with(line, kind.magic)) {
    return fail(reason, L"The first line is not \"" + widen_ascii(kind.magic) + L"<version>\": not a " +
                            kind.what + L".");
  }
  const std::string_view version = line.substr(kind.magic.size());
  if (version.empty() || version.size() > kMaxVersionDigits || !all_of(version, is_digit)) {
    return fail(reason, L"The version on the first line is not a number.");
  }
  if (version != kVersion) {
    return fail(reason, std::wstring(kind.title) + L" version " + widen_ascii(version) +
                            L" is not supported (only 1 is).");
  }
  return true;
}

// Upper-case hex is refused, since ids are compared as exact strings.
bool read_key_line(std::string_view line, std::string& key_id, std::wstring& reason) {
  if (!starts_with(line, kKeyField)) {
    return fail(reason, L"The second line is not \"key <key id>\".");
  }
  const std::string_view id = line.substr(kKeyField.size());
  if (id.size() != kKeyIdDigits || !all_of(id, is_lower_hex)) {
    return fail(reason, L"The key id is not 16 lower-case hexadecimal digits.");
  }
  key_id = std::string(id);
  return true;
}

bool read_signature_line(std::string_view line, std::vector<unsigned char>& signature, std::wstring& reason) {
  if (!starts_with(line, kSignatureField)) {
    return fail(reason, L"The third line is not \"signature <base64>\".");
  }
  // The length is checked after decoding, against the platform's signature size.
  if (!platform::decode_base64(line.substr(kSignatureField.size()), signature)) {
    return fail(reason, L"The signature is not valid base64.");
  }
  if (signature.size() != platform::kEcdsaP256SignatureSize) {
    return fail(reason, L"The signature is " + std::to_wstring(signature.size()) + L" bytes, not 64.");
  }
  return true;
}

}  // namespace

// Any failed hasher step, or a digest shorter than 8 bytes, gives an empty id, which
// read_feed_public_key refuses.
std::string feed_key_id(const std::vector<unsigned char>& point) {
  platform::Sha256Hasher hasher;
  std::vector<unsigned char> digest;
  if (!hasher.open_provider() || !hasher.create_hash() || !hasher.update(point.data(), point.size()) ||
      !hasher.finish(digest) || digest.size() * 2 < kKeyIdDigits) {
    return {};
  }
  return lower_hex(digest, kKeyIdDigits);
}

bool read_feed_public_key(std::string_view text, FeedPublicKey& key, std::wstring& reason) {
  // Only one trailing "\r\n" or "\n" is dropped; any other surrounding whitespace stays and fails
  // the prefix test or the base64.
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") {
    text.remove_suffix(2);
  } else if (!text.empty() && text.back() == '\n') {
    text.remove_suffix(1);
  }
  if (!starts_with(text, kKeyPrefix)) {
    return fail(reason, L"The public key does not start with \"kestrune-ecdsa-p256:\".");
  }
  std::vector<unsigned char> point;
  if (!platform::decode_base64(text.substr(kKeyPrefix.size()), point)) {
    return fail(reason, L"The public key is not valid base64.");
  }
  std::wstring error;
  // The curve check supplies its own reason, which is passed on as it is.
  if (!platform::check_ecdsa_p256_public_key(point, error)) {
    return fail(reason, error);
  }
  std::string id = feed_key_id(point);
  if (id.empty()) {
    return fail(reason, L"Failed to compute the key id.");
  }
  // key is assigned only after every check has passed.
  key.point = std::move(point);
  key.id = std::move(id);
  return true;
}

std::string write_feed_public_key(const std::vector<unsigned char>& point) {
  // No line end is added; write_feed_private_key_file adds one after the public line.
  return std::string(kKeyPrefix) + platform::encode_base64(point);
}

bool read_feed_signature_file(std::string_view bytes, FeedSignatureFile& file, std::wstring& reason) {
  if (bytes.empty()) {
    return fail(reason, L"The signature file is empty.");
  }
  // Each line is read before its end is checked, so that a file that is
  // not a signature says so rather than that it is cut short; and the last
  // line must be ended too, so a file cut at a line's end is not whole.
  std::string_view rest = bytes;
  // Reading into a local keeps file unchanged on every failure.
  FeedSignatureFile read;
  const Line version = take_line(rest);
  if (!read_version_line(version.text, kSignatureKind, reason)) {
    return false;
  }
  if (!version.ended) {
    return fail(reason, L"The signature file ends after its first line.");
  }
  const Line key = take_line(rest);
  if (!read_key_line(key.text, read.key_id, reason)) {
    return false;
  }
  if (!key.ended) {
    return fail(reason, L"The signature file ends after its second line.");
  }
  const Line signature = take_line(rest);
  if (!read_signature_line(signature.text, read.signature, reason)) {
    return false;
  }
  if (!signature.ended) {
    return fail(reason, L"The signature file's last line has no line end.");
  }
  // Any bytes after the third line's end, even a blank line, are refused.
  if (!rest.empty()) {
    return fail(reason, L"The signature file goes on after its third line.");
  }
  file = std::move(read);
  return true;
}

// Writes the exact form read_feed_signature_file accepts.
std::string write_feed_signature_file(const FeedSignatureFile& file) {
  return std::string(kMagic) + std::string(kVersion) + "\n" + std::string(kKeyField) + file.key_id + "\n" +
         std::string(kSignatureField) + platform::encode_base64(file.signature) + "\n";
}

bool read_feed_private_key_file(std::string_view bytes, FeedPrivateKey& key, std::wstring& reason) {
  if (bytes.empty()) {
    return fail(reason, L"The private key file is empty.");
  }
  std::string_view rest = bytes;
  FeedPrivateKey read;
  const Line version = take_line(rest);
  if (!read_version_line(version.text, kPrivateKeyKind, reason)) {
    return false;
  }
  if (!version.ended) {
    return fail(reason, L"The private key file ends after its first line.");
  }
  // As in the signature file, the line's content is checked (base64, then size) before its line
  // end.
  const Line scalar = take_line(rest);
  if (!starts_with(scalar.text, kPrivateField)) {
    return fail(reason, L"The second line is not \"private <base64>\".");
  }
  if (!platform::decode_base64(scalar.text.substr(kPrivateField.size()), read.scalar)) {
    return fail(reason, L"The private key is not valid base64.");
  }
  if (read.scalar.size() != platform::kEcdsaP256PrivateKeySize) {
    return fail(reason, L"The private key is " + std::to_wstring(read.scalar.size()) + L" bytes, not 32.");
  }
  if (!scalar.ended) {
    return fail(reason, L"The private key file ends after its second line.");
  }
  const Line point = take_line(rest);
  if (!starts_with(point.text, kPublicField)) {
    return fail(reason, L"The third line is not \"public <public key>\".");
  }
  std::wstring key_reason;
  // take_line has already removed the line end; the key's own reason is quoted inside this one.
  if (!read_feed_public_key(point.text.substr(kPublicField.size()), read.public_key, key_reason)) {
    return fail(reason, L"The third line holds no public key: " + key_reason);
  }
  if (!point.ended) {
    return fail(reason, L"The private key file's last line has no line end.");
  }
  if (!rest.empty()) {
    return fail(reason, L"The private key file goes on after its third line.");
  }
  key = std::move(read);
  return true;
}

std::string write_feed_private_key_file(const std::vector<unsigned char>& scalar,
                                        const std::vector<unsigned char>& point) {
  // The public line reuses write_feed_public_key, so the reader's third-line check accepts what is
  // written here.
  return std::string(kPrivateMagic) + std::string(kVersion) + "\n" + std::string(kPrivateField) +
         platform::encode_base64(scalar) + "\n" + std::string(kPublicField) + write_feed_public_key(point) +
         "\n";
}

std::wstring manifest_signature_problem_text() {
  return L"The releases feed's signature is missing or invalid.";
}

ManifestSignatureCheck verify_manifest_signature(std::string_view manifest_bytes,
                                                 std::string_view signature_file_bytes,
                                                 const std::vector<FeedPublicKey>& trusted_keys) {
  ManifestSignatureCheck check;
  // Every refusal clears key_id and gives the same problem text; only reason tells the causes
  // apart.
  auto refuse = [&check](std::wstring reason) {
    check.ok = false;
    check.key_id.clear();
    check.problem = manifest_signature_problem_text();
    check.reason = std::move(reason);
    return check;
  };
  FeedSignatureFile file;
  std::wstring reason;
  if (!read_feed_signature_file(signature_file_bytes, file, reason)) {
    return refuse(reason);
  }
  // key_known separates an untrusted id from a trusted key whose signature fails; mismatch holds
  // the reason from the last key that failed.
  bool key_known = false;
  std::wstring mismatch;
  for (const FeedPublicKey& key : trusted_keys) {
    // Ids are 64 bits: two trusted keys may share one, so each is tried.
    if (key.id != file.key_id) {
      continue;
    }
    key_known = true;
    // Example: two trusted keys sharing id "0123456789abcdef" are tried in order, and the first
    // that verifies ends the loop.
    if (platform::verify_ecdsa_p256_sha256(key.point, manifest_bytes, file.signature, mismatch)) {
      check.ok = true;
      check.key_id = key.id;
      return check;
    }
  }
  if (!key_known) {
    return refuse(L"The manifest is signed by key " + widen_ascii(file.key_id) + L", which is not trusted.");
  }
  return refuse(L"The signature by key " + widen_ascii(file.key_id) + L" does not match the manifest: " +
                mismatch);
}

}  // namespace kst
