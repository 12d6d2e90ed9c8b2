// Owner labels of grid rows: fixed rules for private, home and special hops, and a process-wide
// cache of AS labels for public ones, filled by background lookups so building rows never waits.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/records.h"
#include "ownership/asn.h"

// Sets the owner of every row, looking at the whole list.
void labelOwners(std::vector<rowData>& rows, bool noASN);
// The label of one address; "…" while its lookup runs. Never blocks on DNS.
std::string ownerFor(const std::string& ip, bool noASN);

// How an owner lookup finds the AS of an address, and how it is started. Tests replace them to
// make slow or finished lookups happen on demand.
using ownerLookupFn = std::function<asnTriple(const std::string& ip)>;
using taskStarter = std::function<void(std::function<void()>)>;
void setOwnerLookup(ownerLookupFn lookup, taskStarter start);
