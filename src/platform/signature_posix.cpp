// ECDSA P-256 through libcrypto: the raw point becomes a key of the named curve, and the raw r||s
// becomes the DER form that libcrypto's verifier reads.
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>

#include <memory>

#include "platform/signature.h"

namespace platform {
namespace {

// The free function is a template argument, so the deleter has no state and each owner below stays
// as small as a raw pointer.
template <class T, void (*F)(T*)>
struct freer {
  void operator()(T* p) const { F(p); }
};
using pkeyPtr = std::unique_ptr<EVP_PKEY, freer<EVP_PKEY, EVP_PKEY_free>>;
using ctxPtr = std::unique_ptr<EVP_PKEY_CTX, freer<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;
using mdCtxPtr = std::unique_ptr<EVP_MD_CTX, freer<EVP_MD_CTX, EVP_MD_CTX_free>>;
using sigPtr = std::unique_ptr<ECDSA_SIG, freer<ECDSA_SIG, ECDSA_SIG_free>>;
using bnPtr = std::unique_ptr<BIGNUM, freer<BIGNUM, BN_free>>;

// Null when libcrypto refuses the parameters, for instance a point that is not on the curve;
// verifyP256 then returns false.
pkeyPtr publicKey(const p256Key& key) {
  // One format byte plus the 64 bytes of X and Y.
  unsigned char point[65];
  point[0] = 0x04;  // uncompressed: X then Y follow
  std::copy(key.begin(), key.end(), point + 1);
  char group[] = "prime256v1";
  OSSL_PARAM params[] = {
      OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
      OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point),
      OSSL_PARAM_construct_end(),
  };
  ctxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
  EVP_PKEY* out = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
      EVP_PKEY_fromdata(ctx.get(), &out, EVP_PKEY_PUBLIC_KEY, params) != 1)
    return nullptr;
  return pkeyPtr(out);
}

}  // namespace

bool verifyP256(const p256Key& key, std::string_view message, const p256Signature& sig) {
  pkeyPtr pkey = publicKey(key);
  if (!pkey) return false;
  bnPtr r(BN_bin2bn(sig.data(), 32, nullptr)), s(BN_bin2bn(sig.data() + 32, 32, nullptr));
  sigPtr ecdsa(ECDSA_SIG_new());
  // ECDSA_SIG_set0 takes ownership only when it succeeds. On failure r and s still belong to their
  // own pointers, so they are released only after this check; otherwise they would be freed twice
  // or leak.
  if (!r || !s || !ecdsa || ECDSA_SIG_set0(ecdsa.get(), r.get(), s.get()) != 1) return false;
  r.release();  // now owned by ecdsa
  s.release();
  unsigned char* der = nullptr;
  // With der null, i2d_ECDSA_SIG allocates the buffer itself, which is why OPENSSL_free must
  // release it.
  int derLen = i2d_ECDSA_SIG(ecdsa.get(), &der);
  if (derLen <= 0) return false;
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> derOwner(der, [](unsigned char* p) { OPENSSL_free(p); });
  mdCtxPtr md(EVP_MD_CTX_new());
  // EVP_DigestVerify hashes the message itself, so it gets the message and not a digest. It
  // returns 0 for a mismatch and may return a negative value for other errors, so only 1 counts as
  // verified.
  return md && EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) == 1 &&
         EVP_DigestVerify(md.get(), der, static_cast<size_t>(derLen),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace platform
