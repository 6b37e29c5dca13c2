#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// ECDSA on the NIST P-256 curve over the SHA-256 digest of a message, through
// the system's provider (BCrypt on Windows, libcrypto elsewhere).
//
// Byte forms, the same on every system:
//  - public key: the uncompressed point, 65 bytes, 0x04 || X || Y;
//  - private key: the scalar, 32 bytes, big-endian;
//  - signature: r || s, 64 bytes, each a 32-byte big-endian number. This is
//    the form BCrypt reads and writes; libcrypto's DER is converted inside
//    its back end, so no caller ever sees DER.
namespace kst::platform {

inline constexpr std::size_t kEcdsaP256PublicKeySize = 65;
inline constexpr std::size_t kEcdsaP256PrivateKeySize = 32;
inline constexpr std::size_t kEcdsaP256SignatureSize = 64;

using Bytes = std::vector<unsigned char>;

struct EcdsaP256KeyPair {
  Bytes private_key;  // 32 bytes
  Bytes public_key;   // 65 bytes
};

// True when the signature was made over the SHA-256 of message with the
// private half of public_key. False, with error saying why, when the
// signature does not match and when an input is malformed (wrong length, a
// point not on the curve, r or s out of range) or the provider fails.
[[nodiscard]] bool verify_ecdsa_p256_sha256(const Bytes& public_key, std::string_view message,
                                            const Bytes& signature, std::wstring& error);

// True when public_key is a point of P-256 in the uncompressed form; error
// says why not.
[[nodiscard]] bool check_ecdsa_p256_public_key(const Bytes& public_key, std::wstring& error);

// A new key pair from the system's random source.
[[nodiscard]] bool generate_ecdsa_p256_key_pair(EcdsaP256KeyPair& key_pair, std::wstring& error);

// Signs the SHA-256 of message. Both halves of the pair are needed (BCrypt
// imports a private key only with its point); a pair whose halves do not
// belong together is refused, as the signature is checked against the public
// half before it is returned.
[[nodiscard]] bool sign_ecdsa_p256_sha256(const EcdsaP256KeyPair& key_pair, std::string_view message,
                                          Bytes& signature, std::wstring& error);

}  // namespace kst::platform
