#pragma once

#include <string>
#include <string_view>
#include <vector>

// The signature a releases feed's owner puts beside the manifest
// (BASE/api/hub/releases.sig beside BASE/api/hub/releases): ECDSA P-256 over
// the SHA-256 of the manifest's exact bytes, r || s.
//
// A public key, as its owner hands it out and the Hub keeps it, is one line:
//
//   kestrune-ecdsa-p256:<base64 of the 65-byte uncompressed point>
//
// Its key id is the first 16 hexadecimal digits (lower case) of the SHA-256
// of the 65-byte point. The signature file is exactly three lines, each
// ended by "\n" ("\r\n" is read too):
//
//   kestrune-feed-signature 1
//   key <key id>
//   signature <base64 of the 64 bytes r || s>
//
// Anything else is refused with the reason. Base64 is the standard alphabet
// with padding and nothing else (see platform/base64.h).
namespace kst {

// The scheme's name, as kestrune-hub --version --json reports it.
inline constexpr wchar_t kFeedSignatureScheme[] = L"kestrune-feed-signature 1 (ECDSA P-256, SHA-256)";

struct FeedPublicKey {
  std::vector<unsigned char> point;  // 65 bytes, 0x04 || X || Y
  std::string id;                    // 16 lower-case hexadecimal digits
};

struct FeedSignatureFile {
  std::string key_id;
  std::vector<unsigned char> signature;  // 64 bytes
};

// Reads one public key; the text may end with one line end. The point must
// lie on the curve. False with reason (for the log) otherwise.
[[nodiscard]] bool read_feed_public_key(std::string_view text, FeedPublicKey& key, std::wstring& reason);

// The key's text, without a line end.
std::string write_feed_public_key(const std::vector<unsigned char>& point);

// The key id of a point; empty when the digest cannot be taken.
std::string feed_key_id(const std::vector<unsigned char>& point);

[[nodiscard]] bool read_feed_signature_file(std::string_view bytes, FeedSignatureFile& file,
                                            std::wstring& reason);

// The file's bytes, lines ended by "\n".
std::string write_feed_signature_file(const FeedSignatureFile& file);

// A feed owner's private key file, kept by the owner and never handed out:
// exactly three lines, each ended by "\n" ("\r\n" is read too), holding
// both halves so that a damaged file is found before it signs:
//
//   kestrune-feed-private-key 1
//   private <base64 of the 32-byte scalar>
//   public <the public key's text, as above>
//
// Reading checks the form and that the point lies on the curve; whether the
// scalar belongs to the point is proved by signing (platform/signature.h).
struct FeedPrivateKey {
  std::vector<unsigned char> scalar;  // 32 bytes, big-endian
  FeedPublicKey public_key;
};

[[nodiscard]] bool read_feed_private_key_file(std::string_view bytes, FeedPrivateKey& key,
                                              std::wstring& reason);

// The file's bytes, lines ended by "\n".
std::string write_feed_private_key_file(const std::vector<unsigned char>& scalar,
                                        const std::vector<unsigned char>& point);

struct ManifestSignatureCheck {
  bool ok = false;
  std::string key_id;    // the trusted key that signed, when ok
  std::wstring problem;  // for the user, when not ok
  std::wstring reason;   // the precise cause, for the log, when not ok
};

// Whether signature_file_bytes is a valid signature of manifest_bytes by
// one of trusted_keys. Every failure gives the user the same text.
ManifestSignatureCheck verify_manifest_signature(std::string_view manifest_bytes,
                                                 std::string_view signature_file_bytes,
                                                 const std::vector<FeedPublicKey>& trusted_keys);

// The text every failed check shows the user.
std::wstring manifest_signature_problem_text();

}  // namespace kst
