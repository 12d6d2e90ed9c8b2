// Which network a hop address belongs to beyond its fixed range (classify in base/ipaddr.h): the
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
  bool ipInHome(const ipAddr& a) const;
  bool ipInCGNAT(const ipAddr& a) const;
  // Whether an address announced by this AS is the operator's: one of its AS numbers, and no
  // special address.
  bool homeByASN(const ipAddr& a, const std::string& asn) const;
  // Records the address as home.
  void learnHome(const ipAddr& a);
  // Records the address as home when its AS is one of the operator's; true when recorded.
  bool markHomeASN(const ipAddr& a, const std::string& asn);

 private:
  const identityLists identity_;
  mutable std::mutex learnedMu_;
  std::set<ipAddr> learnedHomeIPs_;
};
