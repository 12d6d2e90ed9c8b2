#include "config/identity.h"

identityLists& identity() {
  // Never destroyed: worker tasks may still read it while the process ends.
  static identityLists* lists = new identityLists();
  return *lists;
}
