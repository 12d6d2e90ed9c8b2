// IPv4 and IPv6 to one host judged against each other, from the final rows of the two runs made at the
// same time: a verdict on which family is at fault and where, and the facts it rests on. Computed once;
// every text (the command's, the assessment, the report, the JSON) words the same comparison.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/run.h"

// How one family's run went.
enum class familyState {
  notMeasured,  // no prober of the family on this computer (Wine has no ICMPv6)
  unreachable,  // the destination never answered
  atFault,      // reached, and the analysis found loss or added latency
  clean,        // reached, and nothing found
};

// Where a family's loss (or added latency) begins.
struct onsetFacts {
  int64_t hop = 0;
  std::optional<ipAddr> addr;
  std::string owner;
  std::string asn;
  // The network by which two onsets compare: the AS number, else the owner label.
  std::string network() const { return asn.empty() ? owner : "AS" + asn; }
};

struct familyFacts {
  familyState state = familyState::notMeasured;
  std::optional<ipAddr> address;  // the probed one
  double endLoss = 0;              // of the hop measured to, percent
  std::optional<double> medianMs;  // of the destination's round trips; none when it never answered
  std::optional<double> worstMs;
  int64_t hops = 0;
  // The AS numbers along the path, each once where it repeats, with the owner label of its first hop.
  std::vector<std::pair<std::string, std::string>> asPath;
  std::optional<onsetFacts> onset;  // where its loss or latency begins, when the analysis found one
  int64_t lastAnswered = 0;         // the last hop that answered, 0 for none
  std::string lastOwner;            // and its owner
};

enum class comparisonKind {
  bothClean,
  ipv4AtFault,
  ipv6AtFault,
  sameNetwork,      // both at fault where one network begins it: not the family's problem
  differentPlaces,  // both at fault, each somewhere else
  ipv4Unreachable,
  ipv6Unreachable,
  bothUnreachable,
  ipv4NotMeasured,
  ipv6NotMeasured,
};

struct familyComparison {
  comparisonKind kind = comparisonKind::bothClean;
  familyFacts v4, v6;
  std::optional<double> medianDifferenceMs;  // IPv6's median minus IPv4's
  std::optional<double> worstDifferenceMs;
  // The first place where the AS paths part: the network each family goes through there (its owner
  // label); none where they do not part.
  std::optional<std::pair<std::string, std::string>> parting;
};

// The facts of one family from its run's outcome; none for a family that could not be measured.
familyFacts factsOf(const sweepOutcome* run);
familyComparison compareFamilies(const familyFacts& v4, const familyFacts& v6);

// "IPV6_AT_FAULT", …
std::string comparisonKey(comparisonKind k);
// "KEY — what was found"
std::string comparisonLine(const familyComparison& c);
std::string comparisonAdvice(const familyComparison& c);
// The comparison section of the texts: a line of facts per family, the latency, the AS paths, the
// verdict line and the advice; lines end in "\n".
std::string comparisonText(const familyComparison& c);
