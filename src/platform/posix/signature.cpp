// POSIX back end of ECDSA P-256: OpenSSL's libcrypto (3.0 provider
// interface). libcrypto speaks DER signatures; this file turns them into the
// raw r || s the seam uses and back.
#include "platform/signature.h"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <utility>

#include "platform/unique_handle.h"

namespace kst::platform {

namespace {

// Ownership rules for any libcrypto object that one function frees by its pointer: null means
// empty, and close calls that function.
template <typename T, void (*Free)(T*)>
struct OpenSslTraits {
  using Handle = T*;
  static Handle invalid() noexcept { return nullptr; }
  static bool valid(Handle handle) noexcept { return handle != nullptr; }
  static void close(Handle handle) noexcept { Free(handle); }
};

using UniqueKey = UniqueHandle<OpenSslTraits<EVP_PKEY, EVP_PKEY_free>>;
using UniqueKeyContext = UniqueHandle<OpenSslTraits<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using UniqueDigestContext = UniqueHandle<OpenSslTraits<EVP_MD_CTX, EVP_MD_CTX_free>>;
using UniqueParamBuild = UniqueHandle<OpenSslTraits<OSSL_PARAM_BLD, OSSL_PARAM_BLD_free>>;
using UniqueParams = UniqueHandle<OpenSslTraits<OSSL_PARAM, OSSL_PARAM_free>>;
using UniqueSignature = UniqueHandle<OpenSslTraits<ECDSA_SIG, ECDSA_SIG_free>>;
// A private scalar is wiped when freed.
using UniqueSecretNumber = UniqueHandle<OpenSslTraits<BIGNUM, BN_clear_free>>;
using UniqueNumber = UniqueHandle<OpenSslTraits<BIGNUM, BN_free>>;

constexpr const char* kCurveName = "prime256v1";
// Each of r, s and the private scalar is 32 big-endian bytes; a 65-byte point is 0x04 followed by
// x and y of this size.
constexpr int kCoordinateSize = 32;

// Every failure leaves libcrypto's per-thread error queue clean, so that a
// later, unrelated call does not report this one's errors.
bool fail(std::wstring& error, const wchar_t* text) {
  ERR_clear_error();
  error = text;
  return false;
}

bool well_formed_point(const Bytes& public_key, std::wstring& error) {
  // Only the shape is checked here (1 + 32 + 32 bytes led by 0x04); whether the point lies on the
  // curve is left to import_key.
  if (public_key.size() != kEcdsaP256PublicKeySize || public_key[0] != 0x04) {
    return fail(error, L"The public key is not an uncompressed P-256 point of 65 bytes.");
  }
  return true;
}

// A key from the curve's name, the point and, for a key pair, the scalar.
// libcrypto checks that the point lies on the curve.
UniqueKey import_key(const Bytes& public_key, const Bytes* private_key, std::wstring& error) {
  UniqueParamBuild build(OSSL_PARAM_BLD_new());
  UniqueSecretNumber scalar;
  if (private_key != nullptr) {
    // The scalar is read as a big-endian number; sign_ecdsa_p256_sha256 has already held it to 32
    // bytes before calling.
    scalar.reset(BN_bin2bn(private_key->data(), static_cast<int>(private_key->size()), nullptr));
  }
  // One test covers every preparation step, so a failed allocation or push gives the same message;
  // the scalar is pushed only when a private key was given.
  if (!build || (private_key != nullptr && !scalar) ||
      OSSL_PARAM_BLD_push_utf8_string(build.get(), OSSL_PKEY_PARAM_GROUP_NAME, kCurveName, 0) != 1 ||
      OSSL_PARAM_BLD_push_octet_string(build.get(), OSSL_PKEY_PARAM_PUB_KEY, public_key.data(),
                                       public_key.size()) != 1 ||
      (scalar && OSSL_PARAM_BLD_push_BN(build.get(), OSSL_PKEY_PARAM_PRIV_KEY, scalar.get()) != 1)) {
    fail(error, L"Failed to prepare the key for libcrypto.");
    return {};
  }
  UniqueParams params(OSSL_PARAM_BLD_to_param(build.get()));
  UniqueKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  if (!params || !context || EVP_PKEY_fromdata_init(context.get()) != 1) {
    fail(error, L"Failed to open libcrypto's EC key support.");
    return {};
  }
  EVP_PKEY* key = nullptr;
  // With a scalar the key is imported as a pair, else as a public key alone, so verification never
  // needs a private part.
  const int selection = private_key != nullptr ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY;
  if (EVP_PKEY_fromdata(context.get(), &key, selection, params.get()) != 1) {
    fail(error, L"The public key is not a point of the P-256 curve.");
    return {};
  }
  return UniqueKey(key);
}

// r || s as the DER SEQUENCE libcrypto verifies.
bool raw_to_der(const Bytes& signature, Bytes& der) {
  UniqueSignature value(ECDSA_SIG_new());
  // r is the first 32 bytes and s the last 32, both big-endian; the caller has already made sure
  // the signature is 64 bytes.
  UniqueNumber r(BN_bin2bn(signature.data(), kCoordinateSize, nullptr));
  UniqueNumber s(BN_bin2bn(signature.data() + kCoordinateSize, kCoordinateSize, nullptr));
  // If set0 fails, r and s are still held by their own handles and freed with them.
  if (!value || !r || !s || ECDSA_SIG_set0(value.get(), r.get(), s.get()) != 1) {
    return false;
  }
  // The signature owns both numbers now.
  r.release();
  s.release();
  // A first call with no buffer only measures the encoding; the second writes it and must produce
  // the same length.
  const int length = i2d_ECDSA_SIG(value.get(), nullptr);
  if (length <= 0) {
    return false;
  }
  der.assign(static_cast<std::size_t>(length), 0);
  unsigned char* out = der.data();
  return i2d_ECDSA_SIG(value.get(), &out) == length;
}

bool der_to_raw(const Bytes& der, Bytes& signature) {
  const unsigned char* in = der.data();
  // Parses the DER SEQUENCE into r and s; input that does not parse yields an empty handle.
  UniqueSignature value(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(der.size())));
  if (!value) {
    return false;
  }
  signature.assign(kEcdsaP256SignatureSize, 0);
  // bn2binpad left-pads each number to 32 bytes, so an r of 31 significant bytes gets one leading
  // zero; a number too large to fit makes the call return -1 and the check fail.
  return BN_bn2binpad(ECDSA_SIG_get0_r(value.get()), signature.data(), kCoordinateSize) == kCoordinateSize &&
         BN_bn2binpad(ECDSA_SIG_get0_s(value.get()), signature.data() + kCoordinateSize, kCoordinateSize) ==
             kCoordinateSize;
}

bool verify_with_key(EVP_PKEY* key, std::string_view message, const Bytes& der, std::wstring& error) {
  UniqueDigestContext context(EVP_MD_CTX_new());
  // The context hashes the message with SHA-256 itself, so callers pass the message, not a digest.
  if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key) != 1) {
    return fail(error, L"Failed to start the signature check in libcrypto.");
  }
  const int result = EVP_DigestVerify(context.get(), der.data(), der.size(),
                                      reinterpret_cast<const unsigned char*>(message.data()), message.size());
  if (result != 1) {
    // 0 is a mismatch; below 0 a signature libcrypto could not even read
    // (r or s out of range): the same answer for the caller.
    return fail(error, L"The signature does not match the message and the public key.");
  }
  return true;
}

}  // namespace

bool verify_ecdsa_p256_sha256(const Bytes& public_key, std::string_view message, const Bytes& signature,
                              std::wstring& error) {
  try {
    // Cheap shape checks run first, so libcrypto is reached only with a 65-byte point and a
    // 64-byte signature; raw_to_der depends on the second.
    if (!well_formed_point(public_key, error)) {
      return false;
    }
    if (signature.size() != kEcdsaP256SignatureSize) {
      return fail(error, L"The signature is not 64 bytes (r and s of 32 bytes each).");
    }
    // Import also checks that the point lies on the curve, so an off-curve key fails here rather
    // than during verification.
    UniqueKey key = import_key(public_key, nullptr, error);
    if (!key) {
      return false;
    }
    Bytes der;
    if (!raw_to_der(signature, der)) {
      return fail(error, L"Failed to encode the signature for libcrypto.");
    }
    return verify_with_key(key.get(), message, der, error);
  } catch (...) {
    return fail(error, L"Out of memory while checking a signature.");
  }
}

bool check_ecdsa_p256_public_key(const Bytes& public_key, std::wstring& error) {
  try {
    // The imported key only proves the point is on the curve and is freed at once; its handle
    // tests true when the import succeeded.
    return well_formed_point(public_key, error) && import_key(public_key, nullptr, error);
  } catch (...) {
    return fail(error, L"Out of memory while reading a public key.");
  }
}

bool generate_ecdsa_p256_key_pair(EcdsaP256KeyPair& key_pair, std::wstring& error) {
  try {
    UniqueKeyContext context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_group_name(context.get(), kCurveName) != 1) {
      return fail(error, L"Failed to open libcrypto's EC key generator.");
    }
    EVP_PKEY* generated = nullptr;
    if (EVP_PKEY_generate(context.get(), &generated) != 1) {
      return fail(error, L"Failed to generate a P-256 key pair.");
    }
    const UniqueKey key(generated);
    // get_bn_param allocates a new number for the scalar; the next line gives it to a handle that
    // wipes it when freed.
    BIGNUM* scalar_out = nullptr;
    if (EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &scalar_out) != 1) {
      return fail(error, L"Failed to read the generated private key.");
    }
    const UniqueSecretNumber scalar(scalar_out);
    // Both outputs are sized before writing: 32 bytes for the scalar and 65 for the point.
    key_pair.private_key.assign(kEcdsaP256PrivateKeySize, 0);
    key_pair.public_key.assign(kEcdsaP256PublicKeySize, 0);
    std::size_t point_size = 0;
    // The point must come back as exactly 65 bytes led by 0x04, the uncompressed form the rest of
    // this file accepts; any other result counts as a failed export.
    if (BN_bn2binpad(scalar.get(), key_pair.private_key.data(), kCoordinateSize) != kCoordinateSize ||
        EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, key_pair.public_key.data(),
                                        key_pair.public_key.size(), &point_size) != 1 ||
        point_size != kEcdsaP256PublicKeySize || key_pair.public_key[0] != 0x04) {
      // The partly written scalar is wiped before key_pair is cleared, since clearing alone would
      // free those bytes without overwriting them.
      OPENSSL_cleanse(key_pair.private_key.data(), key_pair.private_key.size());
      key_pair = {};
      return fail(error, L"Failed to export the generated key pair.");
    }
    return true;
  } catch (...) {
    return fail(error, L"Out of memory while generating a key pair.");
  }
}

bool sign_ecdsa_p256_sha256(const EcdsaP256KeyPair& key_pair, std::string_view message, Bytes& signature,
                            std::wstring& error) {
  try {
    if (!well_formed_point(key_pair.public_key, error)) {
      return false;
    }
    if (key_pair.private_key.size() != kEcdsaP256PrivateKeySize) {
      return fail(error, L"The private key is not 32 bytes.");
    }
    UniqueKey key = import_key(key_pair.public_key, &key_pair.private_key, error);
    if (!key) {
      return false;
    }
    UniqueDigestContext context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1) {
      return fail(error, L"Failed to start signing in libcrypto.");
    }
    const auto* bytes = reinterpret_cast<const unsigned char*>(message.data());
    std::size_t der_size = 0;
    // The first call, with no buffer, reports the largest signature size; the second writes the
    // signature itself.
    if (EVP_DigestSign(context.get(), nullptr, &der_size, bytes, message.size()) != 1) {
      return fail(error, L"Failed to sign the message.");
    }
    Bytes der(der_size, 0);
    if (EVP_DigestSign(context.get(), der.data(), &der_size, bytes, message.size()) != 1) {
      return fail(error, L"Failed to sign the message.");
    }
    // DER drops leading zero bytes from r and s, so the written signature may be shorter than the
    // size reported first.
    der.resize(der_size);
    Bytes raw;
    if (!der_to_raw(der, raw)) {
      return fail(error, L"libcrypto's signature could not be read back.");
    }
    // The scalar signs whatever point came with it: checking against the
    // point proves the two halves belong together.
    if (!verify_with_key(key.get(), message, der, error)) {
      // This message replaces the mismatch text verify_with_key has just written.
      return fail(error, L"The private key does not belong to the public key.");
    }
    // signature is written only once every step has passed; on any failure it keeps its earlier
    // contents.
    signature = std::move(raw);
    return true;
  } catch (...) {
    return fail(error, L"Out of memory while signing.");
  }
}

}  // namespace kst::platform
