// The collector's own HTTP request and answer, as its handlers see them: plain values, so that a
// handler is a plain function (values in, status, headers and body out) whatever carries the bytes.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/ipaddr.h"

using httpFields = std::vector<std::pair<std::string, std::string>>;

struct httpRequest {
  std::string method;  // as sent: "GET", "POST"
  std::string path;    // percent-decoded, without the query
  httpFields params;   // the query's, then a form body's (application/x-www-form-urlencoded); decoded
  httpFields headers;  // as sent
  std::string body;
  ipAddr client;                      // who it comes from (trusted_proxy.h)
  bool secure = false;                // it came over HTTPS, to this server or to a trusted proxy
  std::vector<std::string> captures;  // the route's {id} segments

  // The first value of a header by its name in any case, or of a parameter; empty when absent.
  std::string header(std::string_view name) const;
  bool hasHeader(std::string_view name) const;
  std::string param(std::string_view name) const;
};

struct httpResponse {
  int status = 200;
  httpFields headers;
  std::string body;

  // Sets a header, replacing one of the same name (in any case).
  void setHeader(std::string name, std::string value);
  bool hasHeader(std::string_view name) const;
  void setContent(std::string content, std::string type);
  void redirect(std::string location, int code);
};

// %XX decoded (a malformed one stays as written); a + is a space in a query and a form body.
std::string percentDecode(std::string_view s, bool plusIsSpace);
// "a=1&b=x+y" decoded into pairs, appended in order; a name without = has an empty value.
void parseQuery(std::string_view s, httpFields& out);
