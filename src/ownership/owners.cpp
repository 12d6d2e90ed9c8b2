#include "ownership/owners.h"

// Owner labels arrive with the AS lookups; until then every owner stays empty.
void labelOwners(std::vector<rowData>&, bool) {}
