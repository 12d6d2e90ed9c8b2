/*
 * Turns the finished IPv4 and IPv6 runs to one host into a single verdict and its wording. factsOf
 * boils each run down to plain facts, compareFamilies picks one comparisonKind from the two states
 * and works out the differences, and the text functions word that result without judging again.
 * Nothing is shared between calls, but the texts lean on what the first two steps guarantee: a
 * median comes together with a worst value, an onset belongs only to a family at fault, and
 * sameNetwork means that both onsets exist.
 */
#include "report/comparison.h"

#include <algorithm>
#include <utility>

#include "base/numfmt.h"
#include "base/text.h"
#include "report/texts.h"

namespace {

std::string pct(double v) {
  return numfmt::fixed(v, 1);
}

// The median and the largest of the round trips a hop's history holds (a bucket counts as its average,
// as often as it was answered).
std::pair<std::optional<double>, std::optional<double>> roundTrips(const probeHistory& h) {
  // Sorting the bucket averages and adding up their answer counts finds the median without the
  // single round trips. Buckets of 10 ms with 3 answers and 50 ms with 2 make 5 answers; after the
  // first, 2 * 3 >= 5, so the median is 10. With 2 answers each, 2 * 2 >= 4 also stops at 10, so
  // an even split takes the lower value and not a mean.
  std::vector<std::pair<double, uint32_t>> values;
  uint64_t answered = 0;
  double worst = 0;
  for (const historyEntry& e : h.entries()) {
    if (e.answered() == 0) continue;
    values.emplace_back(e.avgMs(), e.answered());
    answered += e.answered();
    worst = std::max(worst, e.maxMs);
  }
  // Both values stay empty together here and are filled together below, which is why callers test
  // medianMs alone before reading worstMs.
  if (answered == 0) return {};
  std::sort(values.begin(), values.end());
  uint64_t seen = 0;
  for (const auto& [value, n] : values) {
    seen += n;
    if (2 * seen >= answered) return {value, worst};
  }
  // The loop has returned before this point: at the last pair seen equals answered, which meets
  // its test.
  return {values.back().first, worst};
}

std::string family(bool v6) {
  return v6 ? "IPv6" : "IPv4";
}

std::string at(const onsetFacts& o) {
  return "hop " + numfmt::integer(o.hop) + " (" + (o.addr ? ipaddr::format(*o.addr) : "*") + text::kDash + o.owner +
         ")";
}

// A label that names no one to tell: none, a lookup that found nothing, or one still running.
bool namesNoOne(const std::string& label) {
  return label.empty() || label == "(unknown)" || label == "…";
}

// For sentences that need someone to contact, so a label that names no one gives way to the hop:
// an onset at hop 7 labelled "(unknown)" becomes "the network of hop 7" with its address. at()
// prints the label as it stands.
std::string owner(const onsetFacts& o) {
  if (!namesNoOne(o.owner)) return o.owner;
  return "the network of hop " + numfmt::integer(o.hop) + " (" + (o.addr ? ipaddr::format(*o.addr) : "*") + ")";
}

std::string familyLine(const familyFacts& f, bool v6) {
  std::string out = family(v6) + ": ";
  // A family without a run holds only default facts, so the line ends before a loss or hop count
  // of 0 could read as a measurement.
  if (f.state == familyState::notMeasured) return out + "could not be measured on this computer.\n";
  out += (f.address ? ipaddr::format(*f.address) : "*") + text::kDash;
  if (f.state == familyState::unreachable) {
    out += "not reached";
    out += f.lastAnswered > 0 ? ", the last answer from hop " + numfmt::integer(f.lastAnswered) +
                                    (f.lastOwner.empty() ? "" : " (" + f.lastOwner + ")")
                              : ", no hop answered";
  } else {
    out += "reached; end-to-end loss " + pct(f.endLoss) + "%";
    if (f.medianMs) out += "; median " + ms(*f.medianMs) + " ms, worst " + ms(*f.worstMs) + " ms";
  }
  out += "; " + numfmt::integer(f.hops) + (f.hops == 1 ? " hop" : " hops");
  if (f.onset) out += "; the problem begins at " + at(*f.onset);
  return out + ".\n";
}

std::string asPathText(const familyFacts& f) {
  std::string out;
  // The numbers are stored without a prefix: entries 64500 and 64501 come out as "AS64500
  // AS64501".
  for (const auto& [asn, owner] : f.asPath) out += (out.empty() ? "AS" : " AS") + asn;
  return out.empty() ? "none known" : out;
}

}  // namespace

familyFacts factsOf(const sweepOutcome* run) {
  familyFacts f;
  if (!run) return f;
  const analysisResult& a = run->analysis;
  f.address = a.targetAddress;
  f.hops = static_cast<int64_t>(a.hops.size());
  const bool healthy = a.verdict.kind == verdictKind::healthy;
  // Reaching the destination is tested first, so an unreached run is unreachable whatever its
  // verdict says. For a reached one, any verdict kind other than healthy counts as a fault,
  // unknown included.
  f.state = !a.reached ? familyState::unreachable : healthy ? familyState::clean : familyState::atFault;
  // endTTL counts from 1, so hop 8 is a.hops[7]. At 0 or beyond the rows, the loss stays 0 and the
  // round trips stay empty.
  if (a.endTTL > 0 && static_cast<size_t>(a.endTTL) <= a.hops.size()) {
    const auto end = static_cast<size_t>(a.endTTL) - 1;
    f.endLoss = a.hops[end].loss;
    // The length of histories is checked by itself, as nothing here ties it to that of hops. An
    // unreached run gets no round trips, because they would be those of a router on the way and
    // not of the destination.
    if (a.reached && end < run->histories.size()) std::tie(f.medianMs, f.worstMs) = roundTrips(run->histories[end]);
  }
  for (const rowData& r : a.hops) {
    // Only neighbouring repeats are merged, and hops without a number are skipped: 64500, none,
    // 64500, 64501, 64500 gives the three entries 64500, 64501, 64500. A path that returns to a
    // network therefore lists it again.
    if (!r.asn.empty() && (f.asPath.empty() || f.asPath.back().first != r.asn)) f.asPath.emplace_back(r.asn, r.owner);
    // Overwritten at each hop with replies, so after the loop it holds the furthest one, even with
    // silent hops before or after it.
    if (r.recv > 0) {
      f.lastAnswered = r.nr;
      f.lastOwner = r.owner;
    }
  }
  // Left empty for an unreachable family even if the analysis has an onset; comparisonAdvice then
  // turns to lastOwner.
  if (f.state == familyState::atFault && a.onsetTTL > 0 && static_cast<size_t>(a.onsetTTL) <= a.hops.size()) {
    const rowData& o = a.hops[static_cast<size_t>(a.onsetTTL) - 1];
    f.onset = onsetFacts{o.nr, o.addr, o.owner, o.asn};
  }
  return f;
}

familyComparison compareFamilies(const familyFacts& v4, const familyFacts& v6) {
  familyComparison c;
  c.v4 = v4;
  c.v6 = v6;
  using S = familyState;
  using K = comparisonKind;
  // The order of the tests carries meaning. A missing measurement is settled first, then the
  // unreachable cases, so from bothClean on both families were reached, and a single clean one
  // means the other is at fault. With both at fault the onset networks decide; an empty one never
  // matches, or two onsets without a name would pass for the same network.
  if (v6.state == S::notMeasured)
    c.kind = K::ipv6NotMeasured;
  else if (v4.state == S::notMeasured)
    c.kind = K::ipv4NotMeasured;
  else if (v4.state == S::unreachable && v6.state == S::unreachable)
    c.kind = K::bothUnreachable;
  else if (v4.state == S::unreachable)
    c.kind = K::ipv4Unreachable;
  else if (v6.state == S::unreachable)
    c.kind = K::ipv6Unreachable;
  else if (v4.state == S::clean && v6.state == S::clean)
    c.kind = K::bothClean;
  else if (v6.state == S::clean)
    c.kind = K::ipv4AtFault;
  else if (v4.state == S::clean)
    c.kind = K::ipv6AtFault;
  else if (v4.onset && v6.onset && !v4.onset->network().empty() && v4.onset->network() == v6.onset->network())
    c.kind = K::sameNetwork;
  else
    c.kind = K::differentPlaces;
  // One check covers the worst values too, as roundTrips sets both or neither. Medians of 20 ms
  // for IPv4 and 35 ms for IPv6 give 15; a negative result means IPv6 is faster.
  if (v4.medianMs && v6.medianMs) {
    c.medianDifferenceMs = *v6.medianMs - *v4.medianMs;
    c.worstDifferenceMs = *v6.worstMs - *v4.worstMs;
  }
  // Entries are compared by position and AS number, while the owner labels are what is kept. Paths
  // 64500 64501 and 64500 64502 part at the second entry; if one path is merely the start of the
  // other, the loop ends without a parting.
  for (size_t i = 0; i < std::min(v4.asPath.size(), v6.asPath.size()); i++) {
    if (v4.asPath[i].first == v6.asPath[i].first) continue;
    c.parting = std::pair{v4.asPath[i].second, v6.asPath[i].second};
    break;
  }
  return c;
}

// The last kind leaves the switch and shares the final return with any value that has no case, so
// a new kind needs its own case or it is reported as IPV6_NOT_MEASURED.
std::string comparisonKey(comparisonKind k) {
  switch (k) {
    case comparisonKind::bothClean:
      return "BOTH_CLEAN";
    case comparisonKind::ipv4AtFault:
      return "IPV4_AT_FAULT";
    case comparisonKind::ipv6AtFault:
      return "IPV6_AT_FAULT";
    case comparisonKind::sameNetwork:
      return "SAME_NETWORK";
    case comparisonKind::differentPlaces:
      return "DIFFERENT_PLACES";
    case comparisonKind::ipv4Unreachable:
      return "IPV4_UNREACHABLE";
    case comparisonKind::ipv6Unreachable:
      return "IPV6_UNREACHABLE";
    case comparisonKind::bothUnreachable:
      return "BOTH_UNREACHABLE";
    case comparisonKind::ipv4NotMeasured:
      return "IPV4_NOT_MEASURED";
    case comparisonKind::ipv6NotMeasured:
      break;
  }
  return "IPV6_NOT_MEASURED";
}

std::string comparisonLine(const familyComparison& c) {
  const familyFacts& v4 = c.v4;
  const familyFacts& v6 = c.v6;
  std::string what;
  switch (c.kind) {
    case comparisonKind::bothClean:
      what = "IPv4 and IPv6 both reach the host without a problem (end-to-end loss IPv4 " + pct(v4.endLoss) +
             "%, IPv6 " + pct(v6.endLoss) + "%).";
      break;
    case comparisonKind::ipv4AtFault:
    case comparisonKind::ipv6AtFault: {
      // The mirrored kinds share one sentence, with six choosing which family is the bad one. A
      // family at fault may still lack an onset, so its place is optional in the text.
      const bool six = c.kind == comparisonKind::ipv6AtFault;
      const familyFacts& bad = six ? v6 : v4;
      const familyFacts& good = six ? v4 : v6;
      what = family(six) + " has a problem and " + family(!six) + " to the same host does not: " + family(six) +
             (bad.onset ? " from " + at(*bad.onset) : "") + ", end-to-end loss " + pct(bad.endLoss) + "%; " +
             family(!six) + " " + pct(good.endLoss) + "%.";
      break;
    }
    case comparisonKind::sameNetwork:
      // Both onsets are read without a test because compareFamilies picks this kind only when both
      // exist. The IPv4 label speaks for both families, though their hop numbers may differ.
      what = "Both families have the problem in the same network, " + owner(*v4.onset) + " (IPv4 from hop " +
             numfmt::integer(v4.onset->hop) + ", IPv6 from hop " + numfmt::integer(v6.onset->hop) +
             "): the problem is that network's, not the address family's.";
      break;
    case comparisonKind::differentPlaces:
      what = "Both families have a problem, each in another place: IPv4" +
             (v4.onset ? " from " + at(*v4.onset) : std::string()) + ", IPv6" +
             (v6.onset ? " from " + at(*v6.onset) : std::string()) + ".";
      break;
    case comparisonKind::ipv4Unreachable:
    case comparisonKind::ipv6Unreachable: {
      const bool six = c.kind == comparisonKind::ipv6Unreachable;
      const familyFacts& lost = six ? v6 : v4;
      what = family(six) + " never reached the host" +
             (lost.lastAnswered > 0 ? " (its last answer came from hop " + numfmt::integer(lost.lastAnswered) +
                                          (lost.lastOwner.empty() ? "" : ", " + lost.lastOwner) + ")"
                                    : "") +
             "; " + family(!six) + " reaches it (end-to-end loss " + pct((six ? v4 : v6).endLoss) + "%).";
      break;
    }
    case comparisonKind::bothUnreachable:
      what = "Neither IPv4 nor IPv6 reached the host.";
      break;
    case comparisonKind::ipv4NotMeasured:
    case comparisonKind::ipv6NotMeasured: {
      const bool six = c.kind == comparisonKind::ipv6NotMeasured;
      what = family(six) + " could not be measured on this computer; only " + family(!six) + " was traced.";
      break;
    }
  }
  return comparisonKey(c.kind) + text::kDash + what;
}

std::string comparisonAdvice(const familyComparison& c) {
  switch (c.kind) {
    case comparisonKind::bothClean:
      return "No action needed for either family.";
    case comparisonKind::ipv4AtFault:
    case comparisonKind::ipv6AtFault:
    case comparisonKind::ipv4Unreachable:
    case comparisonKind::ipv6Unreachable: {
      const bool six = c.kind == comparisonKind::ipv6AtFault || c.kind == comparisonKind::ipv6Unreachable;
      const familyFacts& bad = six ? c.v6 : c.v4;
      // The name is sought in steps: the onset's network, then the owner of the last hop that
      // answered, then a phrase without a name. An unreachable family has no onset, so it starts
      // at the second step.
      const std::string who = bad.onset ? owner(*bad.onset)
                              : namesNoOne(bad.lastOwner)
                                  ? "the network behind the last " + family(six) + " hop that answered"
                                  : "the network behind " + bad.lastOwner;
      // Browsers take IPv6 whenever it connects at all, so only an IPv6 fault is worth steering around.
      const std::string tell = "tell " + who + " about the " + family(six) + " path, with this report.";
      if (six)
        return "The customer's devices may prefer IPv4 for this host until it is fixed (browsers use IPv6 whenever "
               "it connects at all); " +
               tell;
      return "Devices that reach this host over IPv6 are not affected; " + tell;
    }
    case comparisonKind::sameNetwork:
      return "Escalate to " + owner(*c.v4.onset) +
             " with this report; moving the customer to the other family will not help.";
    case comparisonKind::differentPlaces:
      return "Treat them as two problems: each family's assessment says where its own begins and whom to tell.";
    case comparisonKind::bothUnreachable:
      return "Each family's assessment says where its path ends.";
    case comparisonKind::ipv4NotMeasured:
    case comparisonKind::ipv6NotMeasured:
      break;
  }
  return "To compare the families, run the diagnosis on a computer that can send probes of both.";
}

std::string comparisonText(const familyComparison& c) {
  std::string out = familyLine(c.v4, false) + familyLine(c.v6, true);
  // Set only when both medians exist, so the four values read below are present.
  if (c.medianDifferenceMs) {
    const double d = *c.medianDifferenceMs;
    // The size of the difference is tested as formatted text, so a gap too small to show reads "no
    // difference" and not "0 ms faster". The sign of d picks the word: 15 is slower, -15 is
    // faster.
    out += "Round trips to the host: median IPv4 " + ms(*c.v4.medianMs) + " ms, IPv6 " + ms(*c.v6.medianMs) +
           " ms (" + (ms(d < 0 ? -d : d) == "0" ? std::string("no difference")
                                                : "IPv6 " + ms(d < 0 ? -d : d) + " ms " + (d < 0 ? "faster" : "slower")) +
           "); worst IPv4 " +
           ms(*c.v4.worstMs) + " ms, IPv6 " + ms(*c.v6.worstMs) + " ms.\n";
  }
  // An unreachable family still lists the networks found on its way, so only a missing measurement
  // drops this line.
  if (c.v4.state != familyState::notMeasured && c.v6.state != familyState::notMeasured) {
    out += "AS paths: IPv4 " + asPathText(c.v4) + "; IPv6 " + asPathText(c.v6) + ".";
    if (c.parting)
      out += " They part: IPv4 goes on through " + c.parting->first + ", IPv6 through " + c.parting->second + ".";
    out += "\n";
  }
  return out + comparisonLine(c) + "\n" + comparisonAdvice(c) + "\n";
}
