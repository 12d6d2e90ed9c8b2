// SHA-256 through OpenSSL's libcrypto.
#include <openssl/evp.h>

#include "platform/sha256.h"

namespace platform {

std::optional<sha256Bytes> sha256Digest(std::string_view data) {
  sha256Bytes digest{};
  unsigned int len = 0;
  // Success is exactly 1, and the length written must fill the 32-byte array; otherwise no digest
  // is returned.
  if (EVP_Digest(data.data(), data.size(), digest.data(), &len, EVP_sha256(), nullptr) != 1 || len != digest.size())
    return std::nullopt;
  return digest;
}

}  // namespace platform
