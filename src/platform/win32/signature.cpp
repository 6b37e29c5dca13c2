// Windows back end of ECDSA P-256: the BCrypt (CNG) ECDSA provider, over a
// SHA-256 digest taken by the Sha256Hasher seam. BCrypt's ECDSA signature is
// r || s already, the seam's own form.
#include "platform/signature.h"

#include <cstring>
#include <utility>

#include "platform/p256_point.h"
#include "platform/sha256.h"
#include "platform/win32/windows_api.h"
#include "platform/win32/windows_handles.h"
// bcrypt.h needs the types that windows.h declares.
// clang-format off
#include <bcrypt.h>
// clang-format on

namespace kst::platform {

namespace {

// Ownership traits for the ECDSA provider handle: null means empty, and the provider is closed
// when its owner goes out of scope.
struct AlgorithmTraits {
  using Handle = BCRYPT_ALG_HANDLE;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { BCryptCloseAlgorithmProvider(handle, 0); }
};

// Key handles are released with BCryptDestroyKey when their owner goes out of scope.
struct KeyTraits {
  using Handle = BCRYPT_KEY_HANDLE;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { BCryptDestroyKey(handle); }
};

using UniqueAlgorithm = UniqueHandle<AlgorithmTraits>;
using UniqueKey = UniqueHandle<KeyTraits>;

// Each P-256 value is 32 bytes: X, Y and the private scalar; a 65-byte public key is 0x04, then X,
// then Y.
constexpr std::size_t kCoordinateSize = 32;
constexpr std::size_t kHeaderSize = sizeof(BCRYPT_ECCKEY_BLOB);

// Any non-negative NTSTATUS counts as success, informational codes included.
bool succeeded(NTSTATUS status) { return status >= 0; }

// Sets the message and returns false, so a caller can write return fail(...) in one step.
bool fail(std::wstring& error, const wchar_t* text) {
  error = text;
  return false;
}

// A buffer that may hold a private key: wiped before it is freed.
struct SecretBlob {
  Bytes bytes;
  SecretBlob() = default;
  // Copying is refused, so the secret lives in exactly one buffer, the one that is wiped.
  SecretBlob(const SecretBlob&) = delete;
  SecretBlob& operator=(const SecretBlob&) = delete;
  ~SecretBlob() {
    if (!bytes.empty()) {
      // SecureZeroMemory is used because the compiler may not drop it as a dead store before the
      // free.
      SecureZeroMemory(bytes.data(), bytes.size());
    }
  }
};

// The curve check is the Hub's own: some BCrypt implementations import any
// X and Y (Wine's does).
bool well_formed_point(const Bytes& public_key, std::wstring& error) {
  // Rejects any other length and any prefix other than 0x04, which marks the uncompressed form.
  if (public_key.size() != kEcdsaP256PublicKeySize || public_key[0] != 0x04) {
    return fail(error, L"The public key is not an uncompressed P-256 point of 65 bytes.");
  }
  // X starts after the prefix byte and Y 32 bytes later; both must satisfy the curve equation.
  if (!is_p256_curve_point(public_key.data() + 1, public_key.data() + 1 + kCoordinateSize)) {
    return fail(error, L"The public key is not a point of the P-256 curve.");
  }
  return true;
}

// Returns an empty handle with the message set when the provider cannot be opened.
UniqueAlgorithm open_ecdsa(std::wstring& error) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!succeeded(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) {
    fail(error, L"Failed to open the ECDSA P-256 provider.");
    return {};
  }
  return UniqueAlgorithm(algorithm);
}

// BCRYPT_ECCKEY_BLOB, then X and Y, then (for a private blob) the scalar.
void write_blob(Bytes& blob, ULONG magic, const Bytes& public_key, const Bytes* private_key) {
  BCRYPT_ECCKEY_BLOB header{};
  header.dwMagic = magic;
  header.cbKey = static_cast<ULONG>(kCoordinateSize);
  // Header plus X and Y (64 bytes), or 96 bytes when the scalar follows.
  blob.assign(kHeaderSize + 2 * kCoordinateSize + (private_key != nullptr ? kCoordinateSize : 0), 0);
  std::memcpy(blob.data(), &header, kHeaderSize);
  // Skips the 0x04 prefix; each caller has checked the 65-byte form with well_formed_point before
  // this point.
  std::memcpy(blob.data() + kHeaderSize, public_key.data() + 1, 2 * kCoordinateSize);
  if (private_key != nullptr) {
    // Copies exactly 32 bytes; sign_ecdsa_p256_sha256 checks the private key's size before
    // importing.
    std::memcpy(blob.data() + kHeaderSize + 2 * kCoordinateSize, private_key->data(), kCoordinateSize);
  }
}

// Builds the blob and asks the provider to import it; on failure returns an empty handle with the
// message set.
UniqueKey import_key(BCRYPT_ALG_HANDLE algorithm, const Bytes& public_key, const Bytes* private_key,
                     std::wstring& error) {
  // Held in a SecretBlob so a private scalar is wiped when this function returns, whatever the
  // outcome.
  SecretBlob blob;
  const bool is_private = private_key != nullptr;
  write_blob(blob.bytes, is_private ? BCRYPT_ECDSA_PRIVATE_P256_MAGIC : BCRYPT_ECDSA_PUBLIC_P256_MAGIC,
             public_key, private_key);
  BCRYPT_KEY_HANDLE key = nullptr;
  const NTSTATUS status =
      BCryptImportKeyPair(algorithm, nullptr, is_private ? BCRYPT_ECCPRIVATE_BLOB : BCRYPT_ECCPUBLIC_BLOB,
                          &key, blob.bytes.data(), static_cast<ULONG>(blob.bytes.size()), 0);
  if (!succeeded(status)) {
    fail(error, is_private ? L"The key pair is not a P-256 key pair."
                           : L"The public key is not a point of the P-256 curve.");
    return {};
  }
  return UniqueKey(key);
}

// Runs the hasher through its required order, open_provider, create_hash, update, finish; any step
// failing or a digest other than 32 bytes gives one message.
bool sha256_of(std::string_view message, Bytes& digest, std::wstring& error) {
  Sha256Hasher hasher;
  if (!hasher.open_provider() || !hasher.create_hash() ||
      !hasher.update(reinterpret_cast<const unsigned char*>(message.data()), message.size()) ||
      !hasher.finish(digest) || digest.size() != kCoordinateSize) {
    return fail(error, L"Failed to hash the message.");
  }
  return true;
}

// Any non-success status, a plain mismatch included, is reported as a mismatch; no padding info is
// passed, as ECDSA takes none.
bool verify_with_key(BCRYPT_KEY_HANDLE key, const Bytes& digest, const Bytes& signature,
                     std::wstring& error) {
  const NTSTATUS status = BCryptVerifySignature(
      key, nullptr, const_cast<PUCHAR>(digest.data()), static_cast<ULONG>(digest.size()),
      const_cast<PUCHAR>(signature.data()), static_cast<ULONG>(signature.size()), 0);
  if (!succeeded(status)) {
    return fail(error, L"The signature does not match the message and the public key.");
  }
  return true;
}

}  // namespace

// Checks key and signature shapes first, then opens the provider, imports the public key, hashes
// the message and verifies; the first failing step sets the message.
bool verify_ecdsa_p256_sha256(const Bytes& public_key, std::string_view message, const Bytes& signature,
                              std::wstring& error) {
  try {
    if (!well_formed_point(public_key, error)) {
      return false;
    }
    // 64 bytes: r then s, 32 each, the form BCrypt's ECDSA signature takes.
    if (signature.size() != kEcdsaP256SignatureSize) {
      return fail(error, L"The signature is not 64 bytes (r and s of 32 bytes each).");
    }
    const UniqueAlgorithm algorithm = open_ecdsa(error);
    if (!algorithm) {
      return false;
    }
    const UniqueKey key = import_key(algorithm.get(), public_key, nullptr, error);
    Bytes digest;
    // When import fails the key is empty and the expression stops there, keeping import_key's
    // message.
    return key && sha256_of(message, digest, error) && verify_with_key(key.get(), digest, signature, error);
  } catch (...) {
    return fail(error, L"Out of memory while checking a signature.");
  }
}

// A key passes only if both the local curve check and the provider's import accept it; the
// imported handle is dropped at once.
bool check_ecdsa_p256_public_key(const Bytes& public_key, std::wstring& error) {
  try {
    if (!well_formed_point(public_key, error)) {
      return false;
    }
    const UniqueAlgorithm algorithm = open_ecdsa(error);
    return algorithm && import_key(algorithm.get(), public_key, nullptr, error);
  } catch (...) {
    return fail(error, L"Out of memory while reading a public key.");
  }
}

bool generate_ecdsa_p256_key_pair(EcdsaP256KeyPair& key_pair, std::wstring& error) {
  try {
    const UniqueAlgorithm algorithm = open_ecdsa(error);
    if (!algorithm) {
      return false;
    }
    BCRYPT_KEY_HANDLE generated = nullptr;
    // 256 is the key size in bits that this provider takes for P-256.
    if (!succeeded(BCryptGenerateKeyPair(algorithm.get(), &generated, 256, 0))) {
      return fail(error, L"Failed to generate a P-256 key pair.");
    }
    const UniqueKey key(generated);
    // A generated key cannot be used or exported until it is finalised.
    if (!succeeded(BCryptFinalizeKeyPair(key.get(), 0))) {
      return fail(error, L"Failed to generate a P-256 key pair.");
    }
    SecretBlob blob;
    // Sized for a private blob: header, X, Y and the scalar.
    blob.bytes.assign(kHeaderSize + 3 * kCoordinateSize, 0);
    ULONG written = 0;
    // A short export is treated as failure, so the slices below always find all 96 bytes.
    if (!succeeded(BCryptExportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.bytes.data(),
                                   static_cast<ULONG>(blob.bytes.size()), &written, 0)) ||
        written != blob.bytes.size()) {
      return fail(error, L"Failed to export the generated key pair.");
    }
    // Rebuilds the 65-byte public form: 0x04 followed by X and Y taken from the blob.
    key_pair.public_key.assign(1, 0x04);
    key_pair.public_key.insert(key_pair.public_key.end(), blob.bytes.begin() + kHeaderSize,
                               blob.bytes.begin() + kHeaderSize + 2 * kCoordinateSize);
    // The last 32 bytes of the blob are the private scalar; the blob itself is wiped on return.
    key_pair.private_key.assign(blob.bytes.begin() + kHeaderSize + 2 * kCoordinateSize, blob.bytes.end());
    return true;
  } catch (...) {
    return fail(error, L"Out of memory while generating a key pair.");
  }
}

// Validates both halves, imports the pair, hashes and signs, then verifies with the public half
// before handing out the signature.
bool sign_ecdsa_p256_sha256(const EcdsaP256KeyPair& key_pair, std::string_view message, Bytes& signature,
                            std::wstring& error) {
  try {
    if (!well_formed_point(key_pair.public_key, error)) {
      return false;
    }
    if (key_pair.private_key.size() != kEcdsaP256PrivateKeySize) {
      return fail(error, L"The private key is not 32 bytes.");
    }
    const UniqueAlgorithm algorithm = open_ecdsa(error);
    if (!algorithm) {
      return false;
    }
    const UniqueKey private_key =
        import_key(algorithm.get(), key_pair.public_key, &key_pair.private_key, error);
    Bytes digest;
    if (!private_key || !sha256_of(message, digest, error)) {
      return false;
    }
    // The provider writes r || s, 64 bytes, straight into this buffer.
    Bytes raw(kEcdsaP256SignatureSize, 0);
    ULONG written = 0;
    if (!succeeded(BCryptSignHash(private_key.get(), nullptr, digest.data(),
                                  static_cast<ULONG>(digest.size()), raw.data(),
                                  static_cast<ULONG>(raw.size()), &written, 0)) ||
        written != raw.size()) {
      return fail(error, L"Failed to sign the message.");
    }
    // Some providers take the private blob's point on trust: checking with
    // the public half alone proves the two halves belong together.
    const UniqueKey public_key = import_key(algorithm.get(), key_pair.public_key, nullptr, error);
    // Any failure here, including a failed import, replaces the message with the mismatch text.
    if (!public_key || !verify_with_key(public_key.get(), digest, raw, error)) {
      return fail(error, L"The private key does not belong to the public key.");
    }
    // The caller's signature is set only here, so on every failure path it is left as it was.
    signature = std::move(raw);
    return true;
  } catch (...) {
    // Allocation failures from vectors or strings end up here instead of leaving the function.
    return fail(error, L"Out of memory while signing.");
  }
}

}  // namespace kst::platform
