// The collector's routes: which handler answers a method and path, how large a body each may take, and
// what every answer carries (the site's headers, Cache-Control, an error body) and leaves in the log.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "collect/http_message.h"

using httpHandler = std::function<void(const httpRequest&, httpResponse&)>;

struct httpRoute {
  std::string method;
  std::vector<std::string> segments;  // of the path; "{id}" takes 1 to 18 digits
  size_t bodyLimit = 0;               // the largest body taken; 0: none
  httpHandler handler;
};

// Method, path (never the query or a header, which may hold credentials) and status of an answer.
using httpLogger = std::function<void(const std::string& method, const std::string& path, int status)>;

class httpRouter {
 public:
  // Routes are added before serving and only read while the server runs, from any thread.
  void get(const std::string& path, httpHandler h);
  void post(const std::string& path, size_t bodyLimit, httpHandler h);
  // Headers every answer carries unless its handler set them; `secure` ones only over HTTPS.
  void setDefaultHeaders(httpFields all, httpFields secure);
  // `answers` hears every answer, `notes` a line about a handler that failed.
  void setLogger(httpLogger answers, std::function<void(const std::string&)> notes);

  // The route of a method and a decoded path (HEAD finds GET's), with its captures; nullptr: none.
  const httpRoute* find(std::string_view method, std::string_view path, std::vector<std::string>& captures) const;
  // The answer of a route (404 without one): a handler that throws is a 500. Finished and logged.
  httpResponse respond(const httpRoute* route, const httpRequest& req) const;
  // A request refused before its handler, with a one-line reason (none: the status alone). Finished, and
  // logged when the request got as far as a method and path.
  httpResponse refuse(const httpRequest& req, int status, const std::string& why) const;

 private:
  void finish(const httpRequest& req, httpResponse& res) const;

  std::vector<httpRoute> routes_;
  httpFields defaults_;
  httpFields secureDefaults_;
  httpLogger log_;
  std::function<void(const std::string&)> note_;
};

// The methods the server knows (a route may still not take it: 404); another is a bad request.
bool knownMethod(std::string_view method);
