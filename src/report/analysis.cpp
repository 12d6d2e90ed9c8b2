/*
 * Decides where on a measured path loss or latency begins and which side owns that hop. decidePath
 * works on positions in the hop list: it fixes the end to measure to, searches for both onsets up
 * to that end, then turns the onset's side into a verdict. It only reads the address book. analyze
 * runs it, and alone writes to the book and the result, where positions become hop numbers.
 */
#include "report/analysis.h"

namespace {

// Searches from the end, so when several hops carry a target address the last one counts.
int destinationPos(const analysisResult& r) {
  if (!r.reached) return -1;
  for (int i = static_cast<int>(r.hops.size()) - 1; i >= 0; i--)
    if (r.hops[i].addr && r.targetIPs.count(*r.hops[i].addr)) return i;
  return -1;
}

// Shared address space is never announced, so a CGNAT hop's lookup finds no AS number; the ISP's
// number then comes from the hop behind it, or every ISP hop would pass for transit.
std::string ispASNOf(const std::vector<rowData>& hops) {
  for (const auto& h : hops) {
    const addressSegment seg = segmentOf(h);
    if (seg == addressSegment::cgnat && h.asn.empty()) continue;
    // A public hop ends the search even without a number, so the result can be empty although
    // later hops have one.
    if (seg == addressSegment::cgnat || seg == addressSegment::publicNet) return h.asn;
  }
  return {};
}

int lastAnswered(const std::vector<rowData>& hops) {
  for (int i = static_cast<int>(hops.size()) - 1; i >= 0; i--)
    if (hops[i].recv > 0) return i;
  return -1;
}

}  // namespace

lossOnsetHops lossOnset(const std::vector<rowData>& hops, int last) {
  lossOnsetHops o;
  if (last < 0 || last >= static_cast<int>(hops.size())) return o;
  if (!isLossy(hops[last].recv, hops[last].loss)) return o;
  o.at = last;
  // Walks back from the end. With losses of 0, 5, no reply and 3 %, the last hop starts the onset,
  // the silent hop is skipped, the 5 % hop moves it to position 1, and the clean hop stops the
  // walk with cleanBefore 0.
  for (int i = last - 1; i >= 0; i--) {
    const rowData& h = hops[i];
    if (h.recv <= 0) continue;
    if (!isLossy(h.recv, h.loss)) {
      o.cleanBefore = i;
      break;
    }
    o.at = i;
  }
  return o;
}

int latencyOnset(const std::vector<rowData>& hops, int last) {
  if (last < 0 || last >= static_cast<int>(hops.size())) return -1;
  // Averages of 10, 12, 80 and 78 give position 2: the step is 68, and the end's 78 is at least 80
  // - 30. With 10, 90 and 12 the step of 80 fails, as 12 is below 60.
  double endAvg = hops[last].avg;
  bool havePrev = false;
  double prevAvg = 0;
  for (int i = 0; i <= last; i++) {
    const auto& h = hops[i];
    if (h.recv <= 0) continue;
    // The step must survive to the end of the path: a single slow router answering late is no onset.
    if (havePrev && h.avg - prevAvg >= 60 && endAvg >= h.avg - 30) return i;
    // Each step is measured from the nearest earlier hop that replied, so a gradual climb of 10,
    // 50, 90 is no onset.
    prevAvg = h.avg;
    havePrev = true;
  }
  return -1;
}

sideKind networkSide(const std::string& ispASN, const std::string& destASN, const rowData& hop) {
  switch (segmentOf(hop)) {
    case addressSegment::cgnat:
      return sideKind::cgnat;
    case addressSegment::publicNet:
      // Tested before the ISP, so a destination inside the ISP's own AS counts as the
      // destination's network. The empty check keeps two unknown numbers from matching.
      if (!hop.asn.empty() && hop.asn == destASN) return sideKind::destinationNet;
      if (!hop.asn.empty() && hop.asn == ispASN) return sideKind::ispNet;
      return sideKind::transitNet;
    default:
      return sideKind::unknown;
  }
}

sideKind sideAt(const std::vector<rowData>& hops, const placedPath& path, int pos, const std::string& ispASN,
                const std::string& destASN) {
  // Placement outranks AS numbers: only hops placed as network are judged by their AS. The
  // position must be valid for both the places and the hops.
  switch (path.places[pos]) {
    case hopPlace::special:
      return sideKind::special;
    case hopPlace::home:
      return sideKind::home;
    case hopPlace::client:
      return sideKind::client;
    case hopPlace::premises:
      return sideKind::premises;
    case hopPlace::ispInternal:
      return sideKind::ispInternal;
    case hopPlace::network:
      break;
  }
  return networkSide(ispASN, destASN, hops[pos]);
}

pathDecision decidePath(const analysisResult& r, const addressBook& book) {
  pathDecision d;
  const auto& hops = r.hops;
  if (hops.empty()) return d;
  d.destination = destinationPos(r);
  const std::string ispASN = ispASNOf(hops);
  const std::string destASN = d.destination >= 0 ? hops[d.destination].asn : "";
  std::vector<std::optional<ipAddr>> addrs;
  for (const auto& h : hops) {
    // Hops without an address are added too, so that positions in the placed path match those in
    // the hop list.
    addrs.push_back(h.addr);
    if (h.addr && book.homeByASN(*h.addr, h.asn)) d.learnedHome.insert(*h.addr);
  }
  const placedPath path = placeHops(addrs, book, d.learnedHome);
  d.throughHome = path.home >= 0;
  d.end = d.destination >= 0 ? d.destination : lastAnswered(hops);
  if (d.end < 0) {
    d.finding = pathFinding::noReply;
    return d;
  }
  const int last = d.end;
  const int lossAt = lossOnset(hops, last).at;
  const int slowAt = latencyOnset(hops, last);
  d.finding = pathFinding::clean;
  d.verdict = {verdictKind::healthy};
  if (lossAt >= 0) {
    // Loss seen only at the last responding hop, which is not the destination, is no finding.
    if (lossAt == last && d.destination >= 0) {
      d.finding = pathFinding::destinationLoss;
      d.lossAt = last;
      d.lossSide = sideKind::destinationNet;
      d.verdict = {verdictKind::destination};
    } else if (lossAt != last) {
      d.finding = pathFinding::loss;
      d.lossAt = lossAt;
      d.lossSide = sideAt(hops, path, lossAt, ispASN, destASN);
    }
  }
  if (slowAt >= 0) {
    d.slowAt = slowAt;
    d.slowSide = sideAt(hops, path, slowAt, ispASN, destASN);
    // Loss outranks latency as the finding, but slowAt stays set so that the detail text can
    // mention both.
    if (d.finding == pathFinding::clean) d.finding = pathFinding::latency;
  }
  const identityLists& id = book.identity();
  // Replaces the healthy verdict set above; a destinationLoss finding keeps the verdict it was
  // given there.
  if (d.finding == pathFinding::loss) d.verdict = describeSide(d.lossSide, hops[d.lossAt], id).key;
  if (d.finding == pathFinding::latency) d.verdict = describeSide(d.slowSide, hops[d.slowAt], id).key;
  return d;
}

void analyze(analysisResult& r, addressBook& book) {
  const pathDecision d = decidePath(r, book);
  for (const ipAddr& a : d.learnedHome) book.learnHome(a);
  r.verdict = d.verdict;
  r.detail = pathDetail(d, r, book.identity());
  r.endTTL = d.end >= 0 ? r.hops[d.end].nr : 0;
  // Loss wins when both exist: lossAt 3 and slowAt 5 report the number of the hop at position 3.
  // Without either, the onset is 0.
  const int onset = d.lossAt >= 0 ? d.lossAt : d.finding == pathFinding::latency ? d.slowAt : -1;
  r.onsetTTL = onset >= 0 ? r.hops[onset].nr : 0;
}
