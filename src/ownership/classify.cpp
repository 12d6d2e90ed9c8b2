/*
 * Decides whether an address is the operator's from fixed lists, read without a lock, and from a
 * set of learned addresses under a mutex, which markHomeASN fills and ipInHome reads.
 */
#include "ownership/classify.h"

namespace {

bool inAny(const std::vector<ipNet>& nets, const ipAddr& a) {
  for (const auto& n : nets)
    if (ipaddr::contains(n, a)) return true;
  return false;
}

}  // namespace

addressBook::addressBook(identityLists identity) : identity_(std::move(identity)) {}

bool addressBook::ipInHome(const ipAddr& a) const {
  // Asked first, so a special address is refused even when it lies in a home prefix or was passed
  // to learnHome.
  if (identity_.specialIPs.count(a)) return false;
  if (inAny(identity_.homeNets, a)) return true;
  std::lock_guard<std::mutex> lock(learnedMu_);
  return learnedHomeIPs_.count(a) > 0;
}

bool addressBook::ipInCGNAT(const ipAddr& a) const {
  return inAny(identity_.cgnatNets, a);
}

bool addressBook::homeByASN(const ipAddr& a, const std::string& asn) const {
  return !asn.empty() && identity_.homeASNs.count(asn) && !identity_.specialIPs.count(a);
}

void addressBook::learnHome(const ipAddr& a) {
  std::lock_guard<std::mutex> lock(learnedMu_);
  learnedHomeIPs_.insert(a);
}

bool addressBook::markHomeASN(const ipAddr& a, const std::string& asn) {
  if (!homeByASN(a, asn)) return false;
  learnHome(a);
  return true;
}
