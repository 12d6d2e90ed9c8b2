// Public keys and signatures made once with openssl for the tests (the private keys were thrown away):
// two P-256 keys, and signatures over signedText(version, kHash).
#pragma once

#include <algorithm>
#include <string>

#include "base/text.h"
#include "platform/signature.h"

namespace signingVectors {

inline const std::string kHash = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
inline const std::string kKey =
    "5331b21a4a40bc632c564c410ac7668861995ad645ab791680f022ab85f74af7838d8a345ca7cfb636415e17c5b03ed3fe96423d961ea1e34e"
    "cb8dc8b58cfe7e";
inline const std::string kOtherKey =
    "ffa402f2f85000c1daf086583d8730c8986053d88f89b3b314aa1cba34fad0749f888236a84da2bdec178fef94335223d0210aa6f53b1683a9"
    "0f13401228b4bd";
// kKey over "1.8.0", "v1.8.0" and "1.7.3" with kHash; kOtherKey over "1.8.0".
inline const std::string kSig180 =
    "3b5bfaf96fbfc0590c6d6b8c58df74d1601821ce5e3e89c8988ae97cd013a896282d20c32b8ed6dbe3f971cc3ef81c1f0fda30d2d127978143"
    "5d846cd5ebd8b3";
inline const std::string kSigV180 =
    "2166d366ded8e25f100bf28c22d525bd1c7af52fb3b73b1599c19afa6c2b28b4fbfb3dc2aa2fdace45cda67aa8cf6457f689b3a3889ebaf5f6"
    "c1d7ea1f98552c";
inline const std::string kSig173 =
    "2df9331053f7d6db215065c94580f211b29874b000bed88f611b217d7088ea760f609aebc6ba60176f7ad5b4438cf29408f2d35bb443d4fb01"
    "4c80dcb0fc686d";
inline const std::string kSig180OtherKey =
    "62f444a5a343365a66eed8e2c28d5bc6ef26e0dea5d693a8dc922ffbe2bb4df646bb3664957af6f030578683154afaa7c6c13ec918c7a261ee"
    "c42a1ea8f5b481";

inline platform::p256Key keyOf(const std::string& hex) {
  platform::p256Key key{};
  auto raw = text::hexBytes(hex);
  if (raw && raw->size() == key.size()) std::copy(raw->begin(), raw->end(), key.begin());
  return key;
}

}  // namespace signingVectors
