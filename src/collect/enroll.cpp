#include "collect/enroll.h"

#include <nlohmann/json.hpp>

#include "collect/api_json.h"
#include "collect/client_address.h"
#include "collect/credentials.h"

namespace {

constexpr size_t kMaxField = 255;

plainAnswer answer(int status, std::string body, std::vector<std::pair<std::string, std::string>> headers = {}) {
  return {status, std::move(headers), std::move(body), {}};
}

plainAnswer unavailable(const std::string& log) {
  plainAnswer a = answer(503, errorJson("the database is unavailable; enroll again later"), {{"Retry-After", "30"}});
  a.log = log;
  return a;
}

plainAnswer tooOften(int64_t seconds, const char* who) {
  return answer(429,
                errorJson(std::string(who) + " enrolled too often; try again in " + std::to_string(seconds) + " s"),
                {{"Retry-After", std::to_string(seconds)}});
}

// Empty when the body is a JSON object whose known fields are texts of a sane length. Other fields are
// let through, so a newer program that says more still enrolls.
std::string bodyProblem(std::string_view body) {
  const auto doc = nlohmann::json::parse(body, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return "the body is no JSON object";
  for (const char* field : {"program", "version", "reporter"}) {
    const auto it = doc.find(field);
    if (it != doc.end() && (!it->is_string() || it->get_ref<const std::string&>().size() > kMaxField))
      return std::string(field) + " is a text of at most 255 bytes";
  }
  return {};
}

}  // namespace

plainAnswer enroll(enrollContext& ctx, std::string_view authorization, std::string_view body,
                   std::string_view clientAddress, int64_t now) {
  const authHeader auth = parseAuthorization(authorization);
  if (auth.scheme != "bearer")
    return answer(401, errorJson("an enrollment key is needed: Authorization: Bearer KEY"),
                  {{"WWW-Authenticate", "Bearer realm=\"velqor-collect\""}});
  const auto key = ctx.store.credentialByHash(credentialKind::enrollKey, tokenHash(auth.secret));
  if (!key.error.empty()) return unavailable("database unavailable: " + key.error);
  if (!key.value)
    return answer(401, errorJson("the enrollment key is not known"),
                  {{"WWW-Authenticate", "Bearer realm=\"velqor-collect\", error=\"invalid_token\""}});
  // The server refuses a larger body unread; this holds whichever server calls it.
  if (body.size() > kMaxEnrollBytes) return answer(413, errorJson("the body is larger than 8 KiB"));
  if (std::string problem = bodyProblem(body); !problem.empty()) return answer(400, errorJson(problem));

  // Texts that are no address (a socket's peer never is one) share one bucket.
  const std::string address = addressKey(clientAddress);
  const std::string keyId = std::to_string(key.value->id);
  if (const int64_t wait = ctx.perAddress.take(address, now); wait > 0) return tooOften(wait, "this address");
  if (const int64_t wait = ctx.perKey.take(keyId, now); wait > 0) {
    ctx.perAddress.giveBack(address);
    return tooOften(wait, "this enrollment key");
  }
  // No token was made: a client that tries again after the trouble is not counted twice.
  auto failed = [&](const std::string& log) {
    ctx.perAddress.giveBack(address);
    ctx.perKey.giveBack(keyId);
    return unavailable(log);
  };
  const auto token = newToken();
  if (!token) return failed("enrollment failed: the system gave no random bytes");
  const auto made = ctx.store.addEnrolledToken(*key.value, tokenHash(*token), now);
  if (!made.error.empty()) return failed("database unavailable: " + made.error);
  return answer(201, nlohmann::json{{"token", *token}}.dump() + "\n");
}
