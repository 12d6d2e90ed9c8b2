/*
 * Checks the collector's tokens, the parsing of Authorization headers and the lookup of a cookie
 * by name. A header that can't be used gives three empty fields, not an error.
 */
#include "collect/credentials.h"

#include <gtest/gtest.h>

TEST(Credentials, TokensAreRandomAndKeptAsTheirHash) {
  const auto a = newToken(), b = newToken();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->size(), 64u);
  EXPECT_NE(*a, *b);
  // The published SHA-256 example for "abc": another hash or another way of writing it would fail
  // here.
  EXPECT_EQ(tokenHash("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Credentials, WhatAnAuthorizationHeaderCarries) {
  struct {
    const char* header;
    std::string scheme, user, secret;
  } cases[] = {
      {"Bearer 0123abcd", "bearer", "", "0123abcd"},
      {"bearer   0123abcd  ", "bearer", "", "0123abcd"},
      {"Basic c3VwcG9ydDpzM2NyZXQ=", "basic", "support", "s3cret"},   // support:s3cret
      {"Basic c3VwcG9ydDpzM2M6cmV0", "basic", "support", "s3c:ret"},  // the password may hold a colon
      {"Basic bm9jb2xvbg==", "", "", ""},                             // "nocolon"
      {"Basic !!!!", "", "", ""},
      {"Bearer", "", "", ""},
      {"Digest abc", "", "", ""},
      {"", "", "", ""},
  };
  // The scheme comes back in lower case, and Basic splits at the first colon, so "support:s3c:ret"
  // keeps "s3c:ret" as its secret.
  for (const auto& c : cases) {
    const authHeader a = parseAuthorization(c.header);
    EXPECT_EQ(a.scheme, c.scheme) << c.header;
    EXPECT_EQ(a.user, c.user) << c.header;
    EXPECT_EQ(a.secret, c.secret) << c.header;
  }
  EXPECT_EQ(cookieValue("a=1; velqor_session=abc; b=2", "velqor_session"), "abc");
  EXPECT_EQ(cookieValue("xvelqor_session=abc", "velqor_session"), "");
  EXPECT_EQ(cookieValue("", "velqor_session"), "");
}
