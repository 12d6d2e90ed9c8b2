/*
 * Checks update signatures at two levels against fixed openssl vectors. The first test hands raw
 * key, message and signature bytes to the P-256 verifier; the second hands a whole version text to
 * signatureError, which must find the signature, rebuild the signed message and verify it. Both
 * rest on the exact layout signedText produces.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "platform/signature.h"
#include "update/check.h"
#include "update/signing_vectors.h"

using namespace signingVectors;

TEST(Signature, VerifiesOnlyTheSignedTextWithTheRightKey) {
  const std::string text = signedText("1.8.0", kHash);
  // Pins the layout byte for byte, final newline included: the stored signatures cover exactly
  // this text, so any change to it invalidates them.
  EXPECT_EQ(text, "velqor-update\n1.8.0\n" + kHash + "\n");
  // Swaps one hex digit for a different one, so the string still decodes at full length and only
  // verification can fail. Of 128 digits, index 10 falls in r (0 to 63) and index 100 in s.
  auto flipped = [](std::string hex, size_t nibble) {
    hex[nibble] = hex[nibble] == '0' ? '1' : '0';
    return hex;
  };
  struct {
    const char* name;
    std::string key, message, sig;
    bool valid;
  } cases[] = {
      {"good", kKey, text, kSig180, true},
      {"other key", kOtherKey, text, kSig180, false},
      {"signed by the other key", kKey, text, kSig180OtherKey, false},
      {"one bit of r", kKey, text, flipped(kSig180, 10), false},
      {"one bit of s", kKey, text, flipped(kSig180, 100), false},
      {"other message", kKey, signedText("1.8.1", kHash), kSig180, false},
      {"all zero", kKey, text, std::string(128, '0'), false},
      {"not a point", std::string(128, '1'), text, kSig180, false},
  };
  for (const auto& c : cases) {
    platform::p256Key key;
    platform::p256Signature sig;
    auto k = text::hexBytes(c.key), s = text::hexBytes(c.sig);
    // Undecodable hex stops here, before the dereferences below. The copies go by decoded length,
    // so a case must not exceed the fixed arrays.
    ASSERT_TRUE(k && s) << c.name;
    std::copy(k->begin(), k->end(), key.begin());
    std::copy(s->begin(), s->end(), sig.begin());
    EXPECT_EQ(platform::verifyP256(key, c.message, sig), c.valid) << c.name;
  }
}

TEST(Signature, ThirdFieldOfVersionText) {
  const platform::p256Key key = keyOf(kKey);
  // Verifies against kSig180 only if the hash is lower-cased before the message is rebuilt.
  std::string upperHash = text::asciiUpper(kHash);
  struct {
    const char* name;
    std::string body;
    std::string error;
  } cases[] = {
      {"signed", "1.8.0\n" + kHash + "\n" + kSig180 + "\n", ""},
      {"one line, upper-case signature", "1.8.0 " + kHash + " " + text::asciiUpper(kSig180), ""},
      {"hash served in upper case: signed in lower case", "1.8.0 " + upperHash + " " + kSig180, ""},
      {"the version as served, its v included", "v1.8.0 " + kHash + " " + kSigV180, ""},
      {"a v the signer did not write", "v1.8.0 " + kHash + " " + kSig180, "update signature invalid"},
      {"no third field", "1.8.0 " + kHash, "update signature missing"},
      {"only a version", "1.8.0", "update signature missing"},
      {"127 digits", "1.8.0 " + kHash + " " + kSig180.substr(1), "update signature missing"},
      {"129 digits", "1.8.0 " + kHash + " " + kSig180 + "0", "update signature missing"},
      {"not hex", "1.8.0 " + kHash + " " + std::string(127, 'a') + "g", "update signature missing"},
      {"another version", "1.8.1 " + kHash + " " + kSig180, "update signature invalid"},
      {"another hash", "1.8.0 " + std::string(64, 'a') + " " + kSig180, "update signature invalid"},
      {"the other key's signature", "1.8.0 " + kHash + " " + kSig180OtherKey, "update signature invalid"},
  };
  for (const auto& c : cases) EXPECT_EQ(signatureError(c.body, key), c.error) << c.name;
}
