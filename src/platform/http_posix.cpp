// HTTP on Linux through libcurl: one easy handle per request on the request's worker. The body is
// handed over from curl's write callback, which waits while the caller wants no more.
#include <curl/curl.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "platform/http_exchange.h"

namespace platform {

namespace {

// State of one transfer, kept on runExchange's stack and reached by the write callback through a
// raw pointer, so it has to outlive curl_easy_perform. The curl handle is borrowed: runExchange
// cleans it up.
struct transfer {
  std::shared_ptr<httpExchange> x;
  CURL* curl = nullptr;
  int64_t limit = INT64_MAX;
  int64_t total = 0;
  bool headPut = false;
  bool stopped = false;  // the caller left, or the body reached its limit: not a failure
};

// Runs on the first body callback, or after a transfer that had no body; headPut makes later calls
// do nothing, so the head is put once.
void putHead(transfer& t) {
  if (t.headPut) return;
  t.headPut = true;
  long code = 0;
  curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &code);
  curl_off_t length = -1;
  curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  httpHead head;
  head.ok = true;
  head.status = static_cast<int>(code);
  head.length = length >= 0 ? static_cast<int64_t>(length) : -1;
  t.x->head.put(head);
}

// Curl takes any return value other than n as a failed write and aborts, which is how both early
// exits end the transfer. The head goes first, so the caller has it before any body bytes.
size_t onBody(char* data, size_t, size_t n, void* p) {
  auto& t = *static_cast<transfer*>(p);
  putHead(t);
  // Cuts the chunk at the limit: with limit 100, total 90 and n 16, take is 10, total becomes 100
  // and the body ends there.
  const auto take = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(n), t.limit - t.total));
  if (!t.x->body.wait() || (take > 0 && !t.x->body.give(data, take))) {
    t.stopped = true;
    return 0;  // the caller has left: curl stops the transfer
  }
  t.total += static_cast<int64_t>(take);
  if (t.total >= t.limit) {
    t.stopped = true;
    t.x->body.end();  // what follows is never read
    return 0;
  }
  // Here take equals n, since a shortened chunk brings total up to the limit and has returned
  // above.
  return n;
}

// "host:port" of a URL, as the failures name it; empty when the URL is not one.
std::string hostOf(const std::string& url, std::string& scheme) {
  CURLU* u = curl_url();
  std::string out;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* host = nullptr;
    char* port = nullptr;
    char* sch = nullptr;
    if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_SCHEME, &sch, 0) == CURLUE_OK) {
      out = std::string(host) + ":" + port;
      scheme = sch;
    }
    curl_free(host);
    curl_free(port);
    curl_free(sch);
  }
  curl_url_cleanup(u);
  return out;
}

netFail kindOf(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT:
      return netFail::timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
      return netFail::noSuchHost;
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
      return netFail::certificate;
    case CURLE_COULDNT_CONNECT:
      return netFail::refused;
    case CURLE_PARTIAL_FILE:
      return netFail::interrupted;
    default:
      return netFail::other;
  }
}

// Picks the step to name from how far the transfer got: head already put, connection made, or
// neither. It queries the curl handle, so it must run before the cleanup.
netError failureOf(CURLcode code, const transfer& t, const std::string& host) {
  const netFail kind = kindOf(code);
  if (kind == netFail::interrupted) {
    curl_off_t length = -1;
    curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return bodyCutShort(host, t.total, static_cast<int64_t>(length));
  }
  curl_off_t connected = 0;
  curl_easy_getinfo(t.curl, CURLINFO_CONNECT_TIME_T, &connected);
  const std::string what = t.headPut ? "read body from " + host
                           : connected > 0 ? "await response from " + host
                                           : "connect " + host;
  // curl's own words for the code never carry the URL.
  return describeFailure(kind, what, host, curl_easy_strerror(code));
}

}  // namespace

void runExchange(const std::shared_ptr<httpExchange>& x, const httpRequest& req) {
  static std::once_flag init;
  // Global initialisation must happen once, before any easy handle exists, and several workers may
  // arrive here together.
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CURL* curl = curl_easy_init();
  if (!curl) {
    x->head.put({false, {netFail::other, "cannot start an HTTP request"}, 0, -1});
    return;
  }
  std::string scheme;
  const std::string host = hostOf(req.url, scheme);
  if (host.empty() || (scheme != "http" && scheme != "https")) {
    x->head.put({false, {netFail::badRequest, "invalid request URL: the scheme is not http or https"}, 0, -1});
    curl_easy_cleanup(curl);
    return;
  }
  transfer t{x, curl, req.bodyLimit};
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(x->until - std::chrono::steady_clock::now());
  curl_easy_setopt(curl, CURLOPT_URL, req.url.c_str());
  if (req.direct) curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
  // Keeps curl from using signals for its time-outs, which is unsafe with several threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Curl reads 0 as no time-out at all, so a deadline that has already passed becomes 1 ms.
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, left.count())));
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "VelqorDiagnosticTool");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
  curl_slist* headers = nullptr;
  if (!req.contentType.empty()) headers = curl_slist_append(headers, ("Content-Type: " + req.contentType).c_str());
  if (!req.authorization.empty())
    headers = curl_slist_append(headers, ("Authorization: " + req.authorization).c_str());
  if (headers) curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (req.method == "POST") {
    // Curl keeps only the pointer, so req.body must stay unchanged until the transfer is over. The
    // explicit size lets the body contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, req.body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req.body.size()));
  } else if (req.method != "GET") {
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  }
  const CURLcode code = curl_easy_perform(curl);
  if (code == CURLE_OK) {
    putHead(t);  // a response without a body never reached the write callback
    x->body.end();
  } else if (!t.stopped) {
    // The failure goes where the caller is waiting: to the body once the head is out, otherwise to
    // the head. A stopped transfer reports nothing here.
    if (t.headPut)
      x->body.fail(failureOf(code, t, host));
    else
      x->head.put({false, failureOf(code, t, host), 0, -1});
  }
  // Curl does not copy the header list, so it is freed only after the transfer.
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

bool httpSupported() {
  return true;
}

}  // namespace platform
