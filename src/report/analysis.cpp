#include "report/analysis.h"

#include "base/numfmt.h"
#include "base/text.h"

namespace {

std::string pct(double v) {
  return numfmt::fixed(v, 1);
}
std::string whole(double v) {
  return numfmt::fixed(v, 0);
}

bool privateHop(const hopStat& h, const addressBook& book) {
  return h.segment == addressSegment::lan || book.ipInCGNAT(h.ip);
}

sideVerdict homeSide(const identityLists& id) {
  return {{verdictKind::home, id.homeName}, id.homeName + " side (your own network)"};
}

int destinationPos(const analysisResult& r) {
  if (!r.reached) return -1;
  for (int i = static_cast<int>(r.hops.size()) - 1; i >= 0; i--)
    if (r.targetIPs.count(r.hops[i].ip)) return i;
  return -1;
}

// Shared address space is never announced, so a CGNAT hop's lookup finds no AS number; the ISP's
// number then comes from the hop behind it, or every ISP hop would pass for transit.
std::string ispASNOf(const std::vector<hopStat>& hops) {
  for (const auto& h : hops) {
    if (h.segment == addressSegment::cgnat && h.asn.empty()) continue;
    if (h.segment == addressSegment::cgnat || h.segment == addressSegment::publicNet) return h.asn;
  }
  return {};
}

}  // namespace

int lossOnset(const std::vector<hopStat>& hops, int last) {
  for (int i = 0; i <= last && i < static_cast<int>(hops.size()); i++)
    if (isLossy(hops[i].recv, hops[i].loss)) return i;
  return -1;
}

int latencyOnset(const std::vector<hopStat>& hops, int last) {
  if (last < 0 || last >= static_cast<int>(hops.size())) return -1;
  double endAvg = hops[last].avg;
  bool havePrev = false;
  double prevAvg = 0;
  for (int i = 0; i <= last; i++) {
    const auto& h = hops[i];
    if (h.recv <= 0) continue;
    // The step must survive to the end of the path: a single slow router answering late is no onset.
    if (havePrev && h.avg - prevAvg >= 60 && endAvg >= h.avg - 30) return i;
    prevAvg = h.avg;
    havePrev = true;
  }
  return -1;
}

sideVerdict sideDesc(const std::string& ispASN, const std::string& destASN, const hopStat& hop) {
  std::string suffix;
  if (!hop.asName.empty())
    suffix = text::kDash + hop.asName + " (AS" + hop.asn + ")";
  else if (!hop.asn.empty())
    suffix = std::string(text::kDash) + "AS" + hop.asn;
  if (hop.segment == addressSegment::cgnat)
    return {{verdictKind::isp}, "ISP side (carrier-grade NAT / last-mile)" + suffix};
  if (hop.segment == addressSegment::publicNet) {
    if (!hop.asn.empty() && hop.asn == destASN)
      return {{verdictKind::destination}, "DESTINATION side (the server's own network)" + suffix};
    if (!hop.asn.empty() && hop.asn == ispASN) return {{verdictKind::isp}, "ISP side" + suffix};
    return {{verdictKind::transit}, "TRANSIT side (upstream between your ISP and the destination)" + suffix};
  }
  return {{verdictKind::unknown}, "unknown segment"};
}

sideVerdict sideOf(const std::vector<hopStat>& hops, const pathMarks& m, int pos, const addressBook& book) {
  const hopStat& h = hops[pos];
  const auto& id = book.identity();
  auto special = id.specialIPs.find(h.ip);
  if (special != id.specialIPs.end() && !special->second.empty()) {
    const auto& label = special->second;
    return {{verdictKind::special, label}, label + " side (" + label + "'s equipment, not " + id.homeName + ")"};
  }
  if (book.ipInHome(h.ip)) return homeSide(id);
  if (m.edge >= 0 && pos < m.edge)
    return {{verdictKind::client}, "CLIENT side (the customer's local / access network)"};
  if (m.edge >= 0 && pos > m.edge && privateHop(h, book)) {
    if (m.home < 0 || pos < m.home)
      return {{verdictKind::isp}, "ISP side (internal hop inside the upstream's network)"};
    return homeSide(id);
  }
  if (privateHop(h, book)) return {{verdictKind::client}, "CLIENT side (LAN / access at the premises)"};
  return sideDesc(m.ispASN, m.destASN, h);
}

void analyze(analysisResult& r, addressBook& book) {
  const auto& hops = r.hops;
  if (hops.empty()) {
    r.verdict = {verdictKind::unknown};
    r.detail = "No hop data collected.";
    return;
  }
  const int n = static_cast<int>(hops.size());
  pathMarks m;
  const int dest = destinationPos(r);
  m.ispASN = ispASNOf(hops);
  if (dest >= 0) m.destASN = hops[dest].asn;
  for (const auto& h : hops) book.markHomeASN(h.ip, h.asn);
  for (int i = 0; i < n && m.home < 0; i++)
    if (book.ipInHome(hops[i].ip)) m.home = i;
  for (int i = 0; i < n && m.edge < 0; i++)
    if (book.ipInHome(hops[i].ip) || (!hops[i].ip.empty() && hops[i].segment == addressSegment::publicNet)) m.edge = i;

  int last = dest;
  if (last < 0)
    for (int i = n - 1; i >= 0 && last < 0; i--)
      if (hops[i].recv > 0) last = i;
  if (last < 0) {
    r.verdict = {verdictKind::unknown};
    r.detail = "No hop replied to probes — cannot localize.";
    return;
  }

  r.endTTL = hops[last].ttl;
  const double endLoss = hops[last].loss;
  const int lossAt = lossOnset(hops, last);
  const int slowAt = latencyOnset(hops, last);
  std::string out;
  bool found = false;

  if (endLoss >= kLossyPercent && lossAt >= 0) {
    if (lossAt == last && dest >= 0) {
      r.verdict = {verdictKind::destination};
      r.onsetTTL = hops[last].ttl;
      out += "Packet loss appears only at the destination (" + pct(endLoss) +
             "%) with a clean path before it. Often the server de-prioritizing ICMP — confirm with a "
             "TCP/app test.";
      found = true;
    } else if (lossAt != last) {
      const hopStat& o = hops[lossAt];
      auto side = sideOf(hops, m, lossAt, book);
      r.verdict = side.key;
      r.onsetTTL = o.ttl;
      out += "Packet loss on the " + side.desc + ", beginning at hop " + numfmt::integer(o.ttl) +
             ". End-to-end loss: " + pct(endLoss) + "%.";
      if (o.loss - endLoss > 5 && o.loss > 2 * endLoss)
        out +=
            " The higher percentages on the middle hops are mostly ICMP de-prioritization — the real "
            "degradation is the " +
            pct(endLoss) + "% that reaches the destination.";
      if (o.ttl == 1)
        out +=
            " Loss starting at hop 1 (the client's own router) is most often a weak WiFi link on the test "
            "device — re-test on a WIRED (LAN cable) connection before blaming the line.";
      found = true;
    }
    // Loss seen only at the last responding hop, which is not the destination, is no finding.
  }

  if (slowAt >= 0) {
    const hopStat& t = hops[slowAt];
    auto side = sideOf(hops, m, slowAt, book);
    if (found) {
      out += " Also latency steps up on the " + side.desc + " at hop " + numfmt::integer(t.ttl) + " (~" + whole(t.avg) +
             " ms).";
    } else {
      r.verdict = side.key;
      r.onsetTTL = t.ttl;
      out += "High latency introduced on the " + side.desc + " at hop " + numfmt::integer(t.ttl) + " (~" +
             whole(t.avg) + " ms, stays elevated).";
      found = true;
    }
  }

  if (!found) {
    r.verdict = {verdictKind::healthy};
    if (dest < 0)
      out +=
          "Path clean up to the last responding hop. Destination filters ICMP, so its own health was not "
          "measured; the path looks fine.";
    else
      out += "No significant problem end-to-end. Loss " + pct(hops[dest].loss) + "%, latency ~" +
             whole(hops[dest].avg) + " ms. Client and ISP paths look clean.";
  } else if (dest < 0) {
    out += " (Destination did not reply; analysis covers up to the last responding hop.)";
  }

  const auto& home = book.identity().homeName;
  if (m.home >= 0)
    out += "  CONFIRMED: this connection passes through " + home + ".";
  else
    out += "  NOTE: this connection does NOT go through " + home + text::kDash + "the customer is using another ISP.";
  r.detail = std::move(out);
}
