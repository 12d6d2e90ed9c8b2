#include "ownership/classify.h"

namespace {

bool inAny(const std::vector<ipNet>& nets, const ipAddr& a) {
  for (const auto& n : nets)
    if (ipaddr::contains(n, a)) return true;
  return false;
}

}  // namespace

addressBook::addressBook(identityLists identity) : identity_(std::move(identity)) {}

bool addressBook::ipInHome(const std::string& ip) const {
  if (identity_.specialIPs.count(ip)) return false;
  auto a = ipaddr::parse(ip);
  if (a && inAny(identity_.homeNets, *a)) return true;
  // A learned text counts whatever it is: the set is keyed by the exact text that was marked.
  std::lock_guard<std::mutex> lock(learnedMu_);
  return learnedHomeIPs_.count(ip) > 0;
}

bool addressBook::ipInCGNAT(const std::string& ip) const {
  auto a = ipaddr::parse(ip);
  return a && inAny(identity_.cgnatNets, *a);
}

bool addressBook::markHomeASN(const std::string& ip, const std::string& asn) {
  if (asn.empty() || !identity_.homeASNs.count(asn) || identity_.specialIPs.count(ip)) return false;
  std::lock_guard<std::mutex> lock(learnedMu_);
  learnedHomeIPs_.insert(ip);
  return true;
}
