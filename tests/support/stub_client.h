// The test side of the loopback HTTP stub (support/http_stub.py, started by support/run_with_stub.sh):
// where it listens, where its files go, and the POST records it writes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"

#include "platform/env.h"
#include "platform/http.h"

namespace stub {

// A path the stub (a Linux process) wrote, as this process opens it: under Wine, drive Z: is "/".
inline std::string hostPath(const std::string& unixPath) {
#ifdef _WIN32
  std::string out = "Z:" + unixPath;
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
#else
  return unixPath;
#endif
}

struct server {
  std::string port;
  std::string closedPort;  // nothing listens there
  std::string dir;         // the stub's files, as this process opens them

  std::string url(const std::string& path) const { return "http://127.0.0.1:" + port + path; }

  // Writes a file the stub serves at "/" + rel.
  void put(const std::string& rel, const std::string& content) const {
    std::filesystem::path p = std::filesystem::path(dir) / std::filesystem::path(rel).make_preferred();
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out << content;
  }
};

// The stub from the environment, or nothing when the test runs without it (or without an HTTP client).
inline std::optional<server> fromEnv() {
  auto port = platform::getEnv("ZELK_STUB_PORT");
  auto closed = platform::getEnv("ZELK_STUB_CLOSED_PORT");
  auto dir = platform::getEnv("ZELK_STUB_DIR");
  if (!port || !closed || !dir || !platform::httpSupported()) return std::nullopt;
  return server{*port, *closed, hostPath(*dir)};
}

#define NEED_STUB(var)                                                                                  \
  auto var##Opt = stub::fromEnv();                                                                      \
  if (!var##Opt)                                                                                        \
    GTEST_SKIP() << "needs the loopback HTTP stub (run through tests/support/run_with_stub.sh) and an " \
                    "HTTP client on this platform";                                                     \
  const stub::server& var = *var##Opt

// One POST as the stub recorded it.
struct post {
  std::string path;
  std::string contentType;
  std::string authorization;                  // the Authorization header, or empty
  std::string body;                           // as sent
  std::map<std::string, std::string> fields;  // as Python's form parser decoded the body
  std::string refused;                        // why Telegram would refuse it (answered 400), or empty
  // A multipart POST's file part: name, filename, content_type, bytes, png ("ok WxH" or what is wrong)
  // and saved (the stub's copy of the bytes); empty for other POSTs.
  std::map<std::string, std::string> file;
};

namespace json {

using text::appendUtf8;

// Just enough JSON for the stub's records: objects whose values are strings or such objects.
struct reader {
  const std::string& s;
  size_t i = 0;
  bool ok = true;

  void space() {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) i++;
  }
  bool eat(char c) {
    space();
    if (i < s.size() && s[i] == c) {
      i++;
      return true;
    }
    return false;
  }
  uint32_t hex4() {
    uint32_t v = 0;
    for (int k = 0; k < 4 && i < s.size(); k++, i++) {
      char c = s[i];
      v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    return v;
  }
  std::string str() {
    std::string out;
    if (!eat('"')) {
      ok = false;
      return out;
    }
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s[i++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          uint32_t cp = hex4();
          if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u') {
            i += 2;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (hex4() - 0xDC00);
          }
          appendUtf8(out, cp);
          break;
        }
        default:
          out += e;
      }
    }
    i++;
    return out;
  }
  // Reads an object; string members go to strings, object members (one level) to objects.
  void object(std::map<std::string, std::string>& strings,
              std::map<std::string, std::map<std::string, std::string>>* objects) {
    if (!eat('{')) {
      ok = false;
      return;
    }
    if (eat('}')) return;
    do {
      std::string key = str();
      if (!eat(':')) ok = false;
      space();
      if (i < s.size() && s[i] == '{' && objects) {
        object((*objects)[key], nullptr);
      } else {
        strings[key] = str();
      }
    } while (ok && eat(','));
    if (!eat('}')) ok = false;
  }
};

}  // namespace json

// Every POST the stub has recorded so far, in order.
inline std::vector<post> posts(const server& s) {
  std::vector<post> out;
  std::ifstream in(std::filesystem::path(s.dir) / "posts.jsonl", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    std::map<std::string, std::string> strings;
    std::map<std::string, std::map<std::string, std::string>> objects;
    json::reader r{line};
    r.object(strings, &objects);
    EXPECT_TRUE(r.ok) << "unreadable stub record: " << line;
    out.push_back({strings["path"], strings["content_type"], strings["authorization"], strings["body"],
                   objects["fields"], strings["refused"], objects["file"]});
  }
  return out;
}

// The paths of every GET the stub has answered so far, in order.
inline std::vector<std::string> gets(const server& s) {
  std::vector<std::string> out;
  std::ifstream in(std::filesystem::path(s.dir) / "gets.log", std::ios::binary);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) out.push_back(line);
  return out;
}

// Removes the recorded POSTs and GETs, so a test sees only its own.
inline void clearPosts(const server& s) {
  std::error_code ec;
  std::filesystem::remove(std::filesystem::path(s.dir) / "posts.jsonl", ec);
  std::filesystem::remove(std::filesystem::path(s.dir) / "gets.log", ec);
}

}  // namespace stub
