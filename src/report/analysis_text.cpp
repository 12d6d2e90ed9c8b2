// The prose of the path analysis: the side descriptions and the verdict's detail text.
#include "base/numfmt.h"
#include "base/text.h"
#include "report/analysis.h"

namespace {

// Loss keeps one decimal, since the bar for a lossy hop is 1.1 % and whole numbers would blur it.
std::string pct(double v) {
  return numfmt::fixed(v, 1);
}
std::string whole(double v) {
  return numfmt::fixed(v, 0);
}

// " — NAME (ASn)", " — ASn" or nothing, as the hop's AS is known.
std::string asSuffix(const rowData& hop) {
  // A name is printed together with its number, so a row that has the first is expected to have
  // the second.
  if (!hop.asName.empty()) return text::kDash + hop.asName + " (AS" + hop.asn + ")";
  if (!hop.asn.empty()) return std::string(text::kDash) + "AS" + hop.asn;
  return "";
}

}  // namespace

// Key and wording come from the same case, so the verdict that decidePath takes from here and the
// prose that pathDetail builds cannot name different sides.
sideVerdict describeSide(sideKind kind, const rowData& hop, const identityLists& id) {
  switch (kind) {
    case sideKind::special: {
      // A hop without an address, or with one that is not listed, ends up with an empty label
      // instead of a lookup through a missing entry.
      const auto it = hop.addr ? id.specialIPs.find(*hop.addr) : id.specialIPs.end();
      const std::string label = it != id.specialIPs.end() ? it->second : "";
      return {{verdictKind::special, label}, label + " side (" + label + "'s equipment, not " + id.homeName + ")"};
    }
    case sideKind::home:
      return {{verdictKind::home, id.homeName}, id.homeName + " side (your own network)"};
    case sideKind::client:
      return {{verdictKind::client}, "CLIENT side (the customer's local / access network)"};
    case sideKind::premises:
      // Shares its key with the client side; only the wording differs. The internal, CGNAT and
      // announced ISP hops share the isp key in the same way.
      return {{verdictKind::client}, "CLIENT side (LAN / access at the premises)"};
    case sideKind::ispInternal:
      return {{verdictKind::isp}, "ISP side (internal hop inside the upstream's network)"};
    case sideKind::cgnat:
      return {{verdictKind::isp}, "ISP side (carrier-grade NAT / last-mile)" + asSuffix(hop)};
    case sideKind::destinationNet:
      return {{verdictKind::destination}, "DESTINATION side (the server's own network)" + asSuffix(hop)};
    case sideKind::ispNet:
      return {{verdictKind::isp}, "ISP side" + asSuffix(hop)};
    case sideKind::transitNet:
      return {{verdictKind::transit}, "TRANSIT side (upstream between your ISP and the destination)" + asSuffix(hop)};
    case sideKind::unknown:
      break;
  }
  return {{verdictKind::unknown}, "unknown segment"};
}

// Builds the text in a fixed order: the loss, the latency, the clean or no-destination remark,
// then whether the path crosses the operator's network. The decision must come from the same
// result, as its positions index these hops.
std::string pathDetail(const pathDecision& d, const analysisResult& r, const identityLists& id) {
  const auto& hops = r.hops;
  // Both early returns must precede the first use of d.end, which is -1 for these findings.
  if (d.finding == pathFinding::noHops) return "No hop data collected.";
  if (d.finding == pathFinding::noReply) return "No hop replied to probes — cannot localize.";
  const double endLoss = hops[d.end].loss;
  std::string out;
  if (d.finding == pathFinding::destinationLoss) {
    out += "Packet loss appears only at the destination (" + pct(endLoss) +
           "%) with a clean path before it. Often the server de-prioritizing ICMP — confirm with a "
           "TCP/app test.";
  } else if (d.finding == pathFinding::loss) {
    const rowData& o = hops[d.lossAt];
    out += "Packet loss on the " + describeSide(d.lossSide, o, id).desc + ", beginning at hop " +
           numfmt::integer(o.nr) + ". End-to-end loss: " + pct(endLoss) + "%.";
    // Both tests must hold. A 40 % onset with 10 % at the end passes (30 points more, and above
    // 20). 6 % against 2 % fails the first test, and 30 % against 20 % fails the second.
    if (o.loss - endLoss > 5 && o.loss > 2 * endLoss)
      out +=
          " The higher percentages on the middle hops are mostly ICMP de-prioritization — the real "
          "degradation is the " +
          pct(endLoss) + "% that reaches the destination.";
    // Compares the hop number, not the position in the list.
    if (o.nr == 1)
      out +=
          " Loss starting at hop 1 (the client's own router) is most often a weak WiFi link on the test "
          "device — re-test on a WIRED (LAN cable) connection before blaming the line.";
  }
  const bool lossFound = d.finding == pathFinding::destinationLoss || d.finding == pathFinding::loss;
  if (d.slowAt >= 0) {
    const rowData& t = hops[d.slowAt];
    const std::string desc = describeSide(d.slowSide, t, id).desc;
    // Latency beside a loss is added as a second sentence; on its own it is the finding and opens
    // the text.
    if (lossFound)
      out += " Also latency steps up on the " + desc + " at hop " + numfmt::integer(t.nr) + " (~" + whole(t.avg) +
             " ms).";
    else
      out += "High latency introduced on the " + desc + " at hop " + numfmt::integer(t.nr) + " (~" + whole(t.avg) +
             " ms, stays elevated).";
  }
  if (d.finding == pathFinding::clean) {
    // A clean path can still lack a destination, and then there is no destination row to quote
    // figures from.
    if (d.destination < 0)
      out +=
          "Path clean up to the last responding hop. Destination filters ICMP, so its own health was not "
          "measured; the path looks fine.";
    else
      out += "No significant problem end-to-end. Loss " + pct(hops[d.destination].loss) + "%, latency ~" +
             whole(hops[d.destination].avg) + " ms. Client and ISP paths look clean.";
  } else if (d.destination < 0) {
    out += " (Destination did not reply; analysis covers up to the last responding hop.)";
  }
  // Added to every text that gets past the early returns, whatever the finding.
  if (d.throughHome)
    out += "  CONFIRMED: this connection passes through " + id.homeName + ".";
  else
    out += "  NOTE: this connection does NOT go through " + id.homeName + text::kDash + "the customer is using another ISP.";
  return out;
}
