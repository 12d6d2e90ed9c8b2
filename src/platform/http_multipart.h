// multipart/form-data bodies (RFC 7578): plain fields and files in one POST, with a boundary that
// occurs in none of the parts.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct formPart {
  std::string name;
  std::string value;        // the field's text or the file's bytes
  std::string fileName;     // not empty: a file part
  std::string contentType;  // of a file part; application/octet-stream when empty
};

struct multipartBody {
  std::string contentType;  // "multipart/form-data; boundary=..."
  std::string body;
};

multipartBody multipartEncode(const std::vector<formPart>& parts);

}  // namespace platform
