#include "ownership/classify.h"

#include <mutex>
#include <set>

#include "base/ipaddr.h"
#include "config/identity.h"

namespace {

// Addresses found to belong to a home AS number; only grows, for the life of the process.
std::mutex& learnedMu() {
  static auto* mu = new std::mutex();
  return *mu;
}
std::set<std::string>& learnedHomeIPs() {
  static auto* set = new std::set<std::string>();
  return *set;
}

bool inAny(const std::vector<ipNet>& nets, const ipAddr& a) {
  for (const auto& n : nets)
    if (ipaddr::contains(n, a)) return true;
  return false;
}

}  // namespace

std::string classifyIP(const std::string& ip) {
  if (ip.empty()) return "?";
  auto a = ipaddr::parse(ip);
  if (!a) return "?";
  if (!a->v4) return "PUBLIC";
  int o1 = a->b[0], o2 = a->b[1];
  if (o1 == 10) return "LAN";
  if (o1 == 172 && o2 >= 16 && o2 <= 31) return "LAN";
  if (o1 == 192 && o2 == 168) return "LAN";
  if (o1 == 169 && o2 == 254) return "LAN";
  if (o1 == 100 && o2 >= 64 && o2 <= 127) return "CGNAT";
  return "PUBLIC";
}

bool ipInHome(const std::string& ip) {
  const auto& id = identity();
  if (id.specialIPs.count(ip)) return false;
  auto a = ipaddr::parse(ip);
  if (a && inAny(id.homeNets, *a)) return true;
  // A learned text counts whatever it is: the set is keyed by the exact text that was marked.
  std::lock_guard<std::mutex> lock(learnedMu());
  return learnedHomeIPs().count(ip) > 0;
}

bool ipInCGNAT(const std::string& ip) {
  auto a = ipaddr::parse(ip);
  return a && inAny(identity().cgnatNets, *a);
}

bool markHomeASN(const std::string& ip, const std::string& asn) {
  const auto& id = identity();
  if (asn.empty() || !id.homeASNs.count(asn) || id.specialIPs.count(ip)) return false;
  std::lock_guard<std::mutex> lock(learnedMu());
  learnedHomeIPs().insert(ip);
  return true;
}
