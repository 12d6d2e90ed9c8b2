// SHA-256 through the system's CNG provider (BCrypt).
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <algorithm>

#include "platform/sha256.h"

namespace platform {

std::optional<sha256Bytes> sha256Digest(std::string_view data) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return std::nullopt;
  BCRYPT_HASH_HANDLE hash = nullptr;
  sha256Bytes digest{};
  // A null object buffer lets the provider allocate the hash state itself (Windows 7 and later).
  bool ok = BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0));
  size_t off = 0;
  while (ok && off < data.size()) {
    // BCryptHashData takes a ULONG length: feed large inputs in pieces.
    auto n = static_cast<ULONG>(std::min<size_t>(data.size() - off, 1u << 30));
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + off)), n, 0));
    off += n;
  }
  if (ok) ok = BCRYPT_SUCCESS(BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0));
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (!ok) return std::nullopt;
  return digest;
}

}  // namespace platform
