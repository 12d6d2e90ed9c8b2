// Hop names: the reverse (PTR) name of each hop's address, looked up in the background through the same
// DNS path, time limit and kind of cache as the AS labels, and shown only when it is a valid host name.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records.h"
#include "ownership/asn.h"
#include "ownership/lookup_cache.h"

// Letters, digits, hyphens and dots only, in labels of 1 to 63 that begin and end with a letter or a
// digit, at most 253 characters (one trailing dot, the root, is allowed), and a last label that is not
// all digits: a name from outside that is anything else (an address in a PTR record, "-") is no name.
bool isHostName(std::string_view s);
// The first valid host name of a PTR answer, without its trailing dot; empty for none.
std::string ptrName(const txtAnswer& answer);
// An address's name through the system resolver, given up after the lookup limit; empty for none.
std::string nameLookup(const ipAddr& a);

class hopNames {
 public:
  // The system's: nameLookup on a task of its own.
  hopNames();
  hopNames(std::function<std::string(const ipAddr&)> lookup, taskStarter start);

  // The name of every row's address and of its responders, as far as the lookups have found them; the
  // rest are asked for in the background. Never blocks on DNS.
  void nameHops(std::vector<rowData>& rows) const;

 private:
  lookupCache<std::string> names_;
};
