// Owner labels of grid rows: fixed rules for private, home and special hops, and a cache of AS labels
// for public ones, filled by background lookups so that building rows never waits for DNS.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "ownership/asn.h"
#include "ownership/classify.h"
#include "ownership/lookup_cache.h"

// How an owner lookup finds the AS of an address. Tests hand in their own, and their own task starter,
// to make slow or finished lookups happen on demand.
using ownerLookupFn = std::function<asnTriple(const ipAddr&)>;

class ownerLabels {
 public:
  // The system's: asnLookup on a task of its own.
  explicit ownerLabels(std::shared_ptr<addressBook> book);
  ownerLabels(std::shared_ptr<addressBook> book, ownerLookupFn lookup, taskStarter start);

  // Sets the owner of every row, looking at the whole list.
  void labelOwners(std::vector<rowData>& rows, bool noASN) const;
  // The label of one address; "…" while its lookup runs, empty for none. Never blocks on DNS.
  std::string ownerFor(const std::optional<ipAddr>& a, bool noASN) const;

 private:
  std::shared_ptr<addressBook> book_;
  lookupCache<std::string> labels_;
};
