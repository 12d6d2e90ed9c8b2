// SHA-256 through the system's CNG provider (BCrypt).
#include <windows.h>
// bcrypt.h needs the types of windows.h.
#include <bcrypt.h>

#include <algorithm>

#include "platform/sha256.h"

namespace platform {

std::string sha256Hex(std::string_view data) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  if (!BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) return {};
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[32];
  // A null object buffer lets the provider allocate the hash state itself (Windows 7 and later).
  bool ok = BCRYPT_SUCCESS(BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0));
  size_t off = 0;
  while (ok && off < data.size()) {
    // BCryptHashData takes a ULONG length: feed large inputs in pieces.
    auto n = static_cast<ULONG>(std::min<size_t>(data.size() - off, 1u << 30));
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data() + off)), n, 0));
    off += n;
  }
  if (ok) ok = BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
  if (hash) BCryptDestroyHash(hash);
  BCryptCloseAlgorithmProvider(alg, 0);
  if (!ok) return {};
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (unsigned char b : digest) {
    out += hex[b >> 4];
    out += hex[b & 15];
  }
  return out;
}

}  // namespace platform
