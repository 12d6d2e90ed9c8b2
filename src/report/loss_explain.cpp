/*
 * Explains packet loss hop by hop by weighing each lossy row against the end of the path.
 * lossExplainRows finds the last row that responded and the row where lasting loss sets in, then
 * walks the rows up to that end and gives each lossy one a paragraph. The wording depends on the
 * hop's number, on whether its loss continues, and on how far it exceeds the loss at the end. Rows
 * after the last response are not explained.
 */
#include "report/loss_explain.h"

#include "base/numfmt.h"
#include "base/text.h"
#include "report/analysis.h"
#include "report/texts.h"

namespace {

std::string pct(double v) {
  return numfmt::fixed(v, 1);
}

bool lossy(const rowData& r) {
  return isLossy(r.recv, r.loss);
}

// "Hop 7 (host — owner): "
std::string lead(const rowData& r, const std::string& owner) {
  return "Hop " + numfmt::integer(r.nr) + " (" + hostText(r) + text::kDash + owner + "): ";
}

// " Note: 2 routers answer at this hop (…): …" where more than one address answered the hop's probes.
std::string responders(const rowData& r) {
  if (r.responders.size() < 2) return "";
  std::string list;
  for (const auto& x : r.responders) list += (list.empty() ? "" : ", ") + ipaddr::format(x.addr);
  return " Note: " + numfmt::integer(static_cast<int64_t>(r.responders.size())) + " routers answer at this hop (" +
         list + ") — a load balancer spreads the probes over them, so this hop's loss and times mix their paths.";
}

}  // namespace

std::string lossExplainRows(const std::vector<rowData>& rows) {
  const int last = lastResponding(rows);
  if (last < 0) return "No replies received on any hop — cannot analyze loss.";
  // The last responding row stands for the end of the path, so its loss is the end-to-end figure
  // quoted below, even if silent hops follow it.
  const double ref = rows[last].loss;

  // A lossy row continues (no clean row lies between it and the last responding row) from the onset on.
  const int onset = lossOnset(rows, last).at;

  std::string out;
  bool any = false;
  for (int i = 0; i <= last; i++) {
    const rowData& r = rows[i];
    if (!lossy(r)) continue;
    any = true;
    // A negative onset means no lasting loss, so no row continues. With an onset at index 4, a
    // lossy row at index 2 counts as isolated and one at index 5 as continuing.
    const bool continues = onset >= 0 && i >= onset;
    const std::string owner = r.owner.empty() ? "?" : r.owner;
    const std::string loss = pct(r.loss);
    // Hop 1 is handled before the general branches because its loss may come from the customer's
    // own WiFi, which calls for a wired re-test even when later hops are clean.
    if (r.nr == 1 && continues) {
      out += lead(r, owner) + loss +
             "% loss at the FIRST hop, and the loss continues on every hop after it. Meaning: hop 1 is usually the "
             "client's own router — loss this early is most often a weak WiFi link between the test "
             "device and the router (or a bad LAN cable/port), and once hop 1 loses packets, every hop after it "
             "inherits that loss. Effect: the whole connection degrades (real end-to-end loss: " +
             pct(ref) +
             "%). Action: re-test on a WIRED (LAN cable) connection; if the loss disappears, the problem is the "
             "WiFi, not the internet line.";
    } else if (r.nr == 1) {
      out += lead(r, owner) + loss +
             "% loss at the FIRST hop, but later hops are clean. Meaning: this can be the router rate-limiting its "
             "ICMP replies, BUT hop 1 is usually the client's own router, so it can also mean an unstable WiFi "
             "link between the test device and the router — do not assume it is harmless. Effect: "
             "possibly intermittent slowness on the client's device. Action: to be sure, re-test on a WIRED (LAN "
             "cable) connection; if hop 1 still shows loss on wired but later hops stay clean, then it is just "
             "ICMP rate-limiting and can be ignored.";
    } else if (!continues) {
      out += lead(r, owner) + loss +
             "% loss here, but later hops are clean. Meaning: this router is only de-prioritizing its own ICMP "
             "replies (rate-limiting) — it is NOT dropping your real traffic. Effect: none.";
    } else if (i == onset && i == last) {
      // Only when the loss starts here: loss carried in from an earlier hop is not the destination's doing.
      out += lead(r, owner) + loss +
             "% loss at the final hop with a clean path before it. Meaning: usually the destination itself "
             "limiting ICMP, not the link. Effect: confirm with a TCP/app-level test before treating it as "
             "real.";
    } else if (r.loss - ref > 5 && r.loss > 2 * ref) {
      // Both conditions must hold: 30% here against 10% at the end passes (20 > 5 and 30 > 20),
      // while 20% against 12% fails the second (20 < 24) and is called real loss. The margin of 5
      // points keeps small figures such as 4% against 1% out of this branch. The last row differs
      // from ref by 0, so with an earlier onset it goes to the final branch.
      out += lead(r, owner) + loss + "% loss shows here, but only " + pct(ref) +
             "% actually reaches the destination. Meaning: if this hop were really dropping " + loss +
             "% of traffic, the destination could not be losing just " + pct(ref) +
             "% — so most of this number is the router de-prioritizing its own ICMP replies, stacked on "
             "top of a smaller real loss. Effect: the connection's REAL degradation is about " +
             pct(ref) + "% (the destination figure), not " + loss + "%.";
    } else {
      out += lead(r, owner) + loss +
             "% loss that continues all the way to the destination. Meaning: this is REAL packet loss and this "
             "side owns the problem. Effect: degrades the connection end-to-end (slowness, retransmits, "
             "drops).";
    }
    // The blank line parts the paragraphs; the line feeds after the last one are trimmed before
    // returning.
    out += responders(r) + "\n\n";
  }
  if (!any) return "No hop shows loss above 1.1% — the path is clean end to end, no packet-loss issue.";
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}
