// ECDSA P-256 through CNG: the raw point is imported as a BCRYPT_ECCPUBLIC_BLOB and the signature,
// raw r||s as CNG expects it, is checked against the SHA-256 of the message.
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <cstring>
#include <vector>

#include "platform/sha256.h"
#include "platform/signature.h"

namespace platform {

bool verifyP256(const p256Key& key, std::string_view message, const p256Signature& sig) {
  auto digest = sha256Digest(message);
  if (!digest) return false;
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_ECDSA_P256_ALGORITHM, nullptr, 0))) return false;
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + key.size());
  BCRYPT_ECCKEY_BLOB head{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &head, sizeof head);
  std::memcpy(blob.data() + sizeof head, key.data(), key.size());
  BCRYPT_KEY_HANDLE k = nullptr;
  bool ok = BCRYPT_SUCCESS(
      BCryptImportKeyPair(alg, nullptr, BCRYPT_ECCPUBLIC_BLOB, &k, blob.data(), static_cast<ULONG>(blob.size()), 0));
  // STATUS_INVALID_SIGNATURE for a signature that does not match; only success counts.
  if (ok)
    ok = BCryptVerifySignature(k, nullptr, digest->data(), static_cast<ULONG>(digest->size()),
                               const_cast<PUCHAR>(sig.data()), static_cast<ULONG>(sig.size()), 0) == 0;
  if (k) BCryptDestroyKey(k);
  BCryptCloseAlgorithmProvider(alg, 0);
  return ok;
}

}  // namespace platform
