// Small builders for report tests: hop statistics and grid rows from a few values.
#pragma once

#include <string>
#include <vector>

#include "engine/records.h"
#include "ownership/classify.h"
#include "support/test_support.h"

namespace reporttest {

// The identity most report tests run with: one operator prefix, one operator AS number, a partner's
// router inside the operator prefix, the default CGNAT range.
inline identityLists velqorIdentity() {
  return testsupport::makeIdentity("198.18.4.0/23", "64500", "198.18.4.77=Partner", "100.64.0.0/10", "Velqor");
}
inline addressBook velqorBook() {
  return addressBook(velqorIdentity());
}

struct hopLine {
  const char* ip;
  int recv;  // of 100 probes
  double loss;
  double avg;
  const char* asn = "";
  const char* asName = "";
};

// Rows as the analysis reads them; an ip that is no address ("", "a") is a hop without one.
inline std::vector<rowData> hopsOf(const std::vector<hopLine>& lines) {
  std::vector<rowData> hops;
  for (const auto& s : lines) {
    rowData h;
    h.nr = static_cast<int64_t>(hops.size()) + 1;
    h.addr = testsupport::addr(s.ip);
    h.sent = 100;
    h.recv = s.recv;
    h.loss = s.loss;
    h.avg = h.best = h.worst = s.avg;
    h.hasR = s.recv > 0;
    h.asn = s.asn;
    h.asName = s.asName;
    hops.push_back(h);
  }
  return hops;
}

struct rowLine {
  const char* host;
  const char* owner;
  int recv;
  double loss;
};

inline std::vector<rowData> rowsOf(const std::vector<rowLine>& lines) {
  std::vector<rowData> rows;
  for (const auto& s : lines) {
    rowData r;
    r.nr = static_cast<int64_t>(rows.size()) + 1;
    r.addr = testsupport::addr(s.host);
    r.owner = s.owner;
    r.sent = 100;
    r.recv = s.recv;
    r.loss = s.loss;
    r.hasR = s.recv > 0;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace reporttest
