// HTTP(S) over WinHTTP: the request's worker (see http_exchange.h) and the classification of
// WinHTTP's failures.
//
// WinHTTP has no overall deadline, and under Wine 8 WinHttpSetTimeouts does not end a wait on a
// server that accepts and never answers, not even when another thread closes the handle. So the
// request runs on a worker that alone owns the WinHTTP handles and the caller leaves it behind at
// the deadline; the worker's own per-call time-outs are set to the time left, so it also ends by
// itself soon after the deadline.
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <climits>
#include <vector>

#include "base/text.h"
#include "platform/http_exchange.h"
#include "platform/syserr.h"
#include "platform/utf16.h"

namespace platform {

namespace {

constexpr size_t kWorkerBuffer = 65536;

netError timedOut(const char* while_) {
  return {netFail::timeout, std::string("request timed out while ") + while_};
}

// Milliseconds left before the deadline, at least 1 while time remains; 0 once it has passed.
int remainingMs(deadline until) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
  if (left <= 0) return 0;
  return static_cast<int>(std::min<long long>(left, INT_MAX));
}

std::string winhttpMessage(DWORD code) {
  if (code < WINHTTP_ERROR_BASE || code > WINHTTP_ERROR_LAST) return systemMessage(code);
  // WinHTTP's texts live in winhttp.dll's message table, not the system's.
  std::string msg = moduleMessage(L"winhttp.dll", code);
  if (msg.empty()) {
    // Wine's winhttp.dll carries no message table: name the codes seen in practice.
    switch (code) {
      case ERROR_WINHTTP_CONNECTION_ERROR:
        msg = "the connection with the server was reset";
        break;
      case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        msg = "the server response could not be parsed";
        break;
      case ERROR_WINHTTP_INVALID_URL:
        msg = "the URL is invalid";
        break;
      case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        msg = "the URL scheme is not http or https";
        break;
      case ERROR_WINHTTP_REDIRECT_FAILED:
        msg = "the redirection failed";
        break;
      case ERROR_WINHTTP_OPERATION_CANCELLED:
        msg = "the operation was cancelled";
        break;
      // Wine 8 also reports a refused server certificate this way; the detail is lost there.
      case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        msg = "the TLS handshake failed";
        break;
      default:
        break;
    }
  }
  if (msg.empty()) return "WinHTTP error " + std::to_string(code);
  return msg + " (WinHTTP error " + std::to_string(code) + ")";
}

// `what` names the step and the host, never the path: a path may carry a secret (a bot token).
netFail kindOf(DWORD code) {
  switch (code) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what Wine reports when WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT strikes
      return netFail::timeout;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return netFail::noSuchHost;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_CLIENT_AUTH_CERT_NEEDED:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return netFail::certificate;
    case ERROR_WINHTTP_CANNOT_CONNECT:
    case WSAECONNREFUSED:
      return netFail::refused;
    default:
      return netFail::other;
  }
}

netError classify(DWORD code, const std::string& what, const std::string& host) {
  return describeFailure(kindOf(code), what, host, winhttpMessage(code));
}

struct handles {
  HINTERNET session = nullptr;
  HINTERNET connect = nullptr;
  HINTERNET request = nullptr;
  handles() = default;
  handles(const handles&) = delete;
  handles& operator=(const handles&) = delete;
  ~handles() {
    if (request) WinHttpCloseHandle(request);
    if (connect) WinHttpCloseHandle(connect);
    if (session) WinHttpCloseHandle(session);
  }
};

// Bounds the worker's next wait by the time left. WinHttpSetTimeouts alone is not enough under
// Wine 8: only WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT ends a wait for a server that never answers.
void limitWaits(HINTERNET request, int ms) {
  DWORD v = static_cast<DWORD>(ms);
  WinHttpSetTimeouts(request, ms, ms, ms, ms);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT, &v, sizeof v);
  WinHttpSetOption(request, WINHTTP_OPTION_RECEIVE_TIMEOUT, &v, sizeof v);
}

struct opened {
  bool ok = false;
  netError error;
  int status = 0;
  int64_t length = -1;
  std::string host;
};

opened openRequest(const httpRequest& req, deadline until, handles& h) {
  opened r;
  std::wstring url = toWide(req.url);
  URL_COMPONENTS uc{};
  uc.dwStructSize = sizeof uc;
  uc.dwSchemeLength = uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (url.empty() || !WinHttpCrackUrl(url.c_str(), static_cast<DWORD>(url.size()), 0, &uc)) {
    r.error = {netFail::badRequest, "invalid request URL: " + winhttpMessage(GetLastError())};
    return r;
  }
  if (uc.nScheme != INTERNET_SCHEME_HTTP && uc.nScheme != INTERNET_SCHEME_HTTPS) {
    r.error = {netFail::badRequest, "invalid request URL: the scheme is not http or https"};
    return r;
  }
  std::wstring host(uc.lpszHostName ? uc.lpszHostName : L"", uc.dwHostNameLength);
  if (host.empty()) {
    r.error = {netFail::badRequest, "invalid request URL: no host"};
    return r;
  }
  std::wstring path(uc.lpszUrlPath ? uc.lpszUrlPath : L"", uc.dwUrlPathLength);
  if (uc.lpszExtraInfo) path.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
  if (path.empty()) path = L"/";
  r.host = toUtf8(host) + ":" + std::to_string(uc.nPort);

  int ms = remainingMs(until);
  if (ms == 0) {
    r.error = timedOut("awaiting headers");
    return r;
  }
  h.session = WinHttpOpen(L"VelqorDiagnosticTool",
                          req.direct ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h.session) {
    r.error = {netFail::other, "cannot start HTTP session: " + winhttpMessage(GetLastError())};
    return r;
  }
  WinHttpSetTimeouts(h.session, ms, ms, ms, ms);
  h.connect = WinHttpConnect(h.session, host.c_str(), uc.nPort, 0);
  if (!h.connect) {
    r.error = classify(GetLastError(), "connect " + r.host, r.host);
    return r;
  }
  std::wstring method = toWide(req.method);
  h.request =
      WinHttpOpenRequest(h.connect, method.c_str(), path.c_str(), nullptr, WINHTTP_NO_REFERER,
                         WINHTTP_DEFAULT_ACCEPT_TYPES, uc.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
  if (!h.request) {
    r.error = {netFail::badRequest, "invalid request: " + winhttpMessage(GetLastError())};
    return r;
  }
  limitWaits(h.request, ms);
  if (!req.followRedirects) {
    DWORD off = WINHTTP_DISABLE_REDIRECTS;
    WinHttpSetOption(h.request, WINHTTP_OPTION_DISABLE_FEATURE, &off, sizeof off);
  }
  std::wstring headers;
  if (!req.contentType.empty()) headers = L"Content-Type: " + toWide(req.contentType);
  if (!req.authorization.empty())
    headers += (headers.empty() ? L"" : L"\r\n") + (L"Authorization: " + toWide(req.authorization));
  auto bodyLen = static_cast<DWORD>(req.body.size());
  void* body = bodyLen ? const_cast<char*>(req.body.data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(h.request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                          headers.empty() ? 0 : static_cast<DWORD>(-1L), body, bodyLen, bodyLen, 0)) {
    r.error = classify(GetLastError(), "connect " + r.host, r.host);
    return r;
  }
  if (!WinHttpReceiveResponse(h.request, nullptr)) {
    r.error = classify(GetLastError(), "await response from " + r.host, r.host);
    return r;
  }
  DWORD status = 0, size = sizeof status;
  if (!WinHttpQueryHeaders(h.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                           WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX)) {
    r.error = classify(GetLastError(), "read response from " + r.host, r.host);
    return r;
  }
  r.status = static_cast<int>(status);
  // No Content-Length (a chunked or close-delimited body) shows as ERROR_WINHTTP_HEADER_NOT_FOUND:
  // the length stays -1.
  wchar_t len[32];
  size = sizeof len;
  if (WinHttpQueryHeaders(h.request, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, len, &size,
                          WINHTTP_NO_HEADER_INDEX)) {
    std::string digits = text::trim(toUtf8(std::wstring_view(len, size / sizeof(wchar_t))));
    int64_t v = 0;
    bool ok = !digits.empty() && digits.size() <= 18;  // 18 digits always fit
    for (size_t i = 0; ok && i < digits.size(); i++) {
      char c = digits[i];
      ok = c >= '0' && c <= '9';
      v = v * 10 + (c - '0');
    }
    if (ok) r.length = v;
  }
  r.ok = true;
  return r;
}

struct readOutcome {
  size_t count = 0;  // bytes placed at the start of the worker's buffer
  bool end = false;
  bool failed = false;
  netError error;
};

// One body read on the worker, of at most `want` bytes; `total` counts the bytes read so far.
readOutcome readOnce(HINTERNET request, const opened& o, deadline until, size_t want, std::vector<char>& buf,
                     int64_t& total) {
  readOutcome r;
  int ms = remainingMs(until);
  if (ms == 0) {
    r.failed = true;
    r.error = timedOut("reading body");
    return r;
  }
  limitWaits(request, ms);
  DWORD avail = 0, got = 0;
  if (!WinHttpQueryDataAvailable(request, &avail)) {
    r.failed = true;
    r.error = classify(GetLastError(), "read body from " + o.host, o.host);
    return r;
  }
  if (avail > 0) {
    DWORD n = static_cast<DWORD>(std::min<size_t>({avail, want, buf.size()}));
    if (!WinHttpReadData(request, buf.data(), n, &got)) {
      r.failed = true;
      r.error = classify(GetLastError(), "read body from " + o.host, o.host);
      return r;
    }
  }
  if (got == 0) {
    // Wine 8 reports a body cut short of its Content-Length as a clean end: compare the counts.
    if (o.length >= 0 && total < o.length) {
      r.failed = true;
      r.error = bodyCutShort(o.host, total, o.length);
      return r;
    }
    r.end = true;
    return r;
  }
  total += got;
  r.count = got;
  return r;
}

}  // namespace

void runExchange(const std::shared_ptr<httpExchange>& x, const httpRequest& req) {
  handles h;
  opened o = openRequest(req, x->until, h);
  x->head.put({o.ok, o.error, o.status, o.length});
  if (!o.ok) return;
  std::vector<char> buf(kWorkerBuffer);
  int64_t total = 0;
  while (x->body.wait()) {
    if (total >= req.bodyLimit) {
      x->body.end();  // the caller wants no more: what follows is never read
      return;
    }
    auto want = static_cast<size_t>(std::min<int64_t>(req.bodyLimit - total, kWorkerBuffer));
    readOutcome r = readOnce(h.request, o, x->until, want, buf, total);
    if (r.failed) {
      x->body.fail(r.error);
      return;
    }
    if (r.end) {
      x->body.end();
      return;
    }
    if (!x->body.give(buf.data(), r.count)) return;
  }
}

bool httpSupported() {
  return true;
}

}  // namespace platform
