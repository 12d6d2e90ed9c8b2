/*
 * Checks the multipart/form-data encoder by comparing a whole body byte for byte and by feeding it
 * values and names that clash with its framing. The boundary is the encoder's own choice, so the
 * tests read it back from the content type with boundaryOf and build what they expect around it.
 */
#include "platform/http_multipart.h"

#include <gtest/gtest.h>

namespace {

using platform::formPart;
using platform::multipartEncode;

std::string boundaryOf(const platform::multipartBody& b) {
  const std::string key = "multipart/form-data; boundary=";
  EXPECT_EQ(b.contentType.rfind(key, 0), 0u) << b.contentType;
  return b.contentType.substr(key.size());
}

}  // namespace

TEST(Multipart, FieldsAndAFile) {
  // The length is given because the text holds NUL bytes: without it the string would stop after 8
  // bytes, before the CRLF and dashes that resemble a delimiter.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\r\n--", 14);
  auto b = multipartEncode({{"chat_id", "-100123", "", ""},
                            {"caption", "Timeline: example.net \u2014 x", "", ""},
                            {"photo", png, "timeline.png", "image/png"},
                            {"raw", "", "blob.bin", ""}});
  const std::string d = "--" + boundaryOf(b);
  EXPECT_EQ(b.body, d + "\r\nContent-Disposition: form-data; name=\"chat_id\"\r\n\r\n-100123\r\n" + d +
                        "\r\nContent-Disposition: form-data; name=\"caption\"\r\n\r\nTimeline: example.net \u2014 x\r\n" +
                        d +
                        "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"timeline.png\"\r\n"
                        "Content-Type: image/png\r\n\r\n" +
                        png + "\r\n" + d +
                        "\r\nContent-Disposition: form-data; name=\"raw\"; filename=\"blob.bin\"\r\n"
                        "Content-Type: application/octet-stream\r\n\r\n\r\n" +
                        d + "--\r\n");
  // A boundary a header may carry unquoted: 1 to 70 of the plain characters.
  const std::string boundary = boundaryOf(b);
  EXPECT_GE(boundary.size(), 1u);
  EXPECT_LE(boundary.size(), 70u);
  EXPECT_EQ(boundary.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-"), std::string::npos) << boundary;
}

TEST(Multipart, BoundaryIsInNoPart) {
  const std::string usual = boundaryOf(multipartEncode({{"a", "x", "", ""}}));
  // The clashes are made from the encoder's own choices: usual is what it picks when nothing is in
  // the way, second what it picks when a part holds usual. Parts holding both must push it on to
  // yet another.
  const std::string second = boundaryOf(multipartEncode({{"a", usual, "", ""}}));
  struct {
    const char* name;
    std::vector<formPart> parts;
  } cases[] = {
      {"in a field's value", {{"a", "before " + usual + " after", "", ""}}},
      {"in a file's bytes", {{"f", std::string("\0", 1) + usual, "f.bin", ""}}},
      {"the first two in two parts", {{"a", usual, "", ""}, {"b", second, "", ""}}},
      {"in a file name", {{"f", "x", usual + ".png", ""}}},
  };
  for (const auto& c : cases) {
    auto b = multipartEncode(c.parts);
    const std::string boundary = boundaryOf(b);
    EXPECT_NE(boundary, usual) << c.name;
    for (const auto& p : c.parts) {
      EXPECT_EQ(p.value.find(boundary), std::string::npos) << c.name;
      EXPECT_EQ(p.fileName.find(boundary), std::string::npos) << c.name;
    }
    // Every delimiter in the body is one the encoder wrote: one per part and the closing one.
    size_t delimiters = 0;
    // The closing delimiter starts with the same text and is counted too, so two parts give three
    // matches.
    for (size_t at = b.body.find("--" + boundary); at != std::string::npos; at = b.body.find("--" + boundary, at + 1))
      delimiters++;
    EXPECT_EQ(delimiters, c.parts.size() + 1) << c.name;
  }
}

TEST(Multipart, NamesCannotBreakTheirHeader) {
  auto b = multipartEncode({{"a\"b", "v", "x\r\ny\".png", "image/png"}});
  // A bare quote would end the quoted name and a CRLF would start a new header line, so they go
  // out as %22 and %0D%0A.
  EXPECT_NE(b.body.find("name=\"a%22b\"; filename=\"x%0D%0Ay%22.png\"\r\n"), std::string::npos) << b.body;
}
