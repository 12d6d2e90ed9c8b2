// Which network a hop address belongs to beyond its fixed range (classifyIP in base/ipaddr.h): the
// operator's own network, by its prefixes or by an AS number a lookup found, and the configured
// carrier-grade NAT prefixes.
#pragma once

#include <mutex>
#include <set>
#include <string>

#include "base/ipaddr.h"
#include "config/identity.h"

// The operator's identity lists, fixed once the settings are read, and the addresses learned to be
// its own, which only grow. One per process (or per test), shared by the run, the analysis and the
// owner lookup tasks.
class addressBook {
 public:
  explicit addressBook(identityLists identity = {});
  addressBook(const addressBook&) = delete;
  addressBook& operator=(const addressBook&) = delete;

  const identityLists& identity() const { return identity_; }
  // In the operator's prefixes, or learned to be home; never a special address.
  bool ipInHome(const std::string& ip) const;
  bool ipInCGNAT(const std::string& ip) const;
  // Records ip as home when asn is one of the operator's AS numbers; true when recorded.
  bool markHomeASN(const std::string& ip, const std::string& asn);

 private:
  const identityLists identity_;
  mutable std::mutex learnedMu_;
  std::set<std::string> learnedHomeIPs_;
};
