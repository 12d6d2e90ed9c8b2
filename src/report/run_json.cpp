/*
 * Joins strings into an indented JSON document for one run or for an IPv4 and IPv6 pair. Each
 * value is turned into JSON text first, by jsonString, numfmt or a bare null, and field then puts
 * its key in front; commas, line feeds and braces stay with the callers. runJson and bothJson
 * share runObject, which writes the run's own facts, one hopJson line per row, and then the
 * verdict, grades and advice it asks other report functions for. No state is kept between calls.
 */
#include "report/run_json.h"

#include <array>
#include <cmath>
#include <set>

#include "base/ipaddr.h"
#include "base/numfmt.h"
#include "base/text.h"
#include "config/duration.h"
#include "platform/random.h"
#include "report/analysis.h"
#include "report/loss_explain.h"
#include "report/quality.h"
#include "report/texts.h"

namespace {

// The value is pasted in as it stands, so it must already be JSON: a raw string here would break
// the document.
std::string field(std::string_view name, const std::string& value) {
  return jsonString(name) + ": " + value;
}

std::string nameJson(const std::string& name) {
  return name.empty() ? "null" : jsonString(name);
}

std::string respondersJson(const rowData& r) {
  std::string out = "[";
  for (const auto& x : r.responders) {
    out += out.size() > 1 ? ", {" : "{";
    out += field("address", jsonString(ipaddr::format(x.addr))) + ", ";
    out += field("name", nameJson(x.name)) + ", ";
    out += field("received", numfmt::integer(x.recv)) + ", ";
    out += field("best", numfmt::fixed(x.best, 3)) + ", ";
    out += field("average", numfmt::fixed(x.avg, 3)) + ", ";
    out += field("worst", numfmt::fixed(x.worst, 3)) + "}";
  }
  return out + "]";
}

// An AS number comes from unauthenticated DNS answers: only one that is a number is written.
std::string asnJson(const std::string& asn) {
  // Ten digits are enough for the largest 32-bit AS number, 4294967295. "64500" is written as the
  // string "64500", while "AS64500", an empty text or eleven digits become null.
  const bool number = !asn.empty() && asn.size() <= 10 &&
                      asn.find_first_not_of("0123456789") == std::string::npos;
  return number ? jsonString(asn) : "null";
}

std::string hopJson(const rowData& r, const std::string& pad) {
  // Without replies the five times have nothing behind them, so they become null; a 0.000 would
  // read as a very fast answer.
  const auto time = [&](double v) { return r.hasR ? numfmt::fixed(v, 3) : std::string("null"); };
  std::string out = pad + "    {";
  out += field("hop", numfmt::integer(r.nr)) + ", ";
  out += field("address", r.addr ? jsonString(ipaddr::format(*r.addr)) : "null") + ", ";
  out += field("name", nameJson(r.name)) + ", ";
  out += field("owner", jsonString(r.owner)) + ", ";
  out += field("asn", asnJson(r.asn)) + ", ";
  out += field("sent", numfmt::integer(r.sent)) + ", ";
  out += field("received", numfmt::integer(r.recv)) + ", ";
  out += field("loss", numfmt::fixed(r.loss, 1)) + ", ";
  out += field("best", time(r.best)) + ", ";
  out += field("average", time(r.avg)) + ", ";
  out += field("worst", time(r.worst)) + ", ";
  out += field("last", time(r.last)) + ", ";
  out += field("jitter", time(r.jit)) + ", ";
  out += field("responders", respondersJson(r)) + "}";
  return out;
}

// Where the loss that reaches the last hop that answered begins, as the collector files it: hop
// numbers, decided here once so that no reader has to work it out again.
std::string lossOnsetJson(const std::vector<rowData>& rows) {
  // Both calls work with positions in rows, not hop numbers; nr below translates, so a row at
  // position 4 whose nr is 5 is written as 5.
  const int last = lastResponding(rows);
  const lossOnsetHops o = lossOnset(rows, last);
  // This return must come before nr is used: a negative position cast to size_t would index far
  // outside rows.
  if (o.at < 0) return "null";
  const auto nr = [&](int pos) { return numfmt::integer(rows[static_cast<size_t>(pos)].nr); };
  return "{" + field("hop", nr(o.at)) + ", " + field("cleanHop", o.cleanBefore >= 0 ? nr(o.cleanBefore) : "null") +
         ", " + field("lastHop", nr(last)) + "}";
}

}  // namespace

std::string jsonString(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out = "\"";
  for (char ch : text::wellFormed(s)) {
    // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would pass for a control
    // character below; the cast keeps it at 195.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += ch;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      out += "\\u00";
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += ch;  // UTF-8 sequences pass as they are
    }
  }
  return out + "\"";
}

std::string isoTime(const wallTime& t) {
  std::string stamp = stampText(t);
  // Position 10 is the space between date and time in stampText's "YYYY-MM-DD HH:MM:SS"; a change
  // to that layout must be matched here.
  stamp[10] = 'T';
  return stamp + offsetText(t);
}

namespace {

std::string envelopeFields(const reportEnvelope& e, const std::string& in) {
  return in + field("id", jsonString(e.id)) + ",\n" + in + field("program", jsonString(e.program)) + ",\n" + in +
         field("version", jsonString(e.version)) + ",\n" + in + field("reporter", jsonString(e.reporter)) + ",\n";
}

// One run as a JSON object, its lines indented by `pad` (the object's own braces too, but the first);
// a document of its own carries the envelope.
std::string runObject(const analysisResult& analysis, const wallTime& start, std::chrono::nanoseconds ranFor,
                      const std::string& pad, const reportEnvelope* envelope) {
  const std::vector<rowData>& rows = analysis.hops;
  const std::string in = pad + "  ";
  std::string out = "{\n";
  if (envelope) out += envelopeFields(*envelope, in);
  out += in + field("target", jsonString(analysis.targetSpec)) + ",\n";
  // Sorted as text, as scripts have always read them.
  std::set<std::string> shown;
  // The set also drops duplicates. As text, an address starting with 10 comes before one starting
  // with 9.
  for (const auto& a : analysis.targetIPs) shown.insert(ipaddr::format(a));
  std::string ips;
  for (const auto& ip : shown) ips += (ips.empty() ? "" : ", ") + jsonString(ip);
  out += in + field("addresses", "[" + ips + "]") + ",\n";
  out += in + field("start", jsonString(isoTime(start))) + ",\n";
  out += in + field("duration", jsonString(durationText::format(ranFor))) + ",\n";
  out += in + field("durationSeconds", numfmt::fixed(std::chrono::duration<double>(ranFor).count(), 3)) + ",\n";
  out += in + field("reached", analysis.reached ? "true" : "false") + ",\n";
  const auto& probed = analysis.targetAddress;
  out += in + field("address", probed ? jsonString(ipaddr::format(*probed)) : "null") + ",\n";
  // Without a probed address this says IPv4, so the family means something only when address is
  // not null.
  out += in + field("family", jsonString(probed && !probed->v4 ? "IPv6" : "IPv4")) + ",\n";
  out += in + field("shortQuotes", numfmt::integer(analysis.shortQuotes)) + ",\n";
  out += in + "\"hops\": [";
  // JSON allows no comma after the last element, so it is written ahead of every hop but the
  // first. An empty list closes on the line that opened it.
  for (size_t i = 0; i < rows.size(); i++) out += (i == 0 ? "\n" : ",\n") + hopJson(rows[i], pad);
  out += rows.empty() ? "],\n" : "\n" + in + "],\n";
  out += in + "\"verdict\": {" + field("key", jsonString(verdictText(analysis.verdict))) + ", " +
         field("detail", jsonString(analysis.detail)) + ", " + field("text", jsonString(verdictLine(analysis))) +
         "},\n";
  out += in + field("lossOnset", lossOnsetJson(rows)) + ",\n";
  if (auto g = gradeQuality(rows)) {
    out += in + "\"quality\": {" + field("loss", jsonString(gradeText(g->loss))) + ", " +
           field("latency", jsonString(gradeText(g->latency))) + ", " +
           field("jitter", jsonString(gradeText(g->jitter))) + ", " + field("overall", jsonString(g->overall)) + "},\n";
  } else {
    out += in + "\"quality\": null,\n";
  }
  out += in + field("lossExplanation", jsonString(lossExplainRows(rows))) + ",\n";
  out += in + field("recommendation", jsonString(recommendFor(analysis.verdict))) + "\n";
  return out + pad + "}";
}

std::string msOrNull(const std::optional<double>& v) {
  if (!v) return "null";
  // Half of the last printed digit is the border: -0.0004 is written as 0.000, -0.0006 as -0.001.
  return numfmt::fixed(std::abs(*v) < 0.0005 ? 0.0 : *v, 3);  // never "-0.000"
}

}  // namespace

std::string newReportId() {
  std::array<uint8_t, 16> b{};
  // A failed draw gives no id at all; the envelope then carries an empty string as id.
  if (!platform::secureRandom(b.data(), b.size())) return "";
  // The masks keep the low bits random: 0xFF turns into 0x4F here and 0xBF in the next line, so
  // the third group starts with 4 and the fourth with 8, 9, a or b.
  b[6] = static_cast<uint8_t>((b[6] & 0x0F) | 0x40);  // version 4
  b[8] = static_cast<uint8_t>((b[8] & 0x3F) | 0x80);  // the RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < b.size(); i++) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    out += hex[b[i] >> 4];
    out += hex[b[i] & 15];
  }
  return out;
}

std::string runJson(const analysisResult& analysis, const wallTime& start, std::chrono::nanoseconds ranFor,
                    const reportEnvelope& envelope) {
  return runObject(analysis, start, ranFor, "", &envelope) + "\n";
}

std::string bothJson(const std::string& target, const familyRunText& v4, const familyRunText& v6,
                     const familyComparison& c, const wallTime& start, std::chrono::nanoseconds ranFor,
                     const reportEnvelope& envelope) {
  std::string out = "{\n" + envelopeFields(envelope, "  ");
  out += "  " + field("target", jsonString(target)) + ",\n";
  out += "  " + field("start", jsonString(isoTime(start))) + ",\n";
  out += "  " + field("duration", jsonString(durationText::format(ranFor))) + ",\n";
  out += "  " + field("durationSeconds", numfmt::fixed(std::chrono::duration<double>(ranFor).count(), 3)) + ",\n";
  // Both keys are written in every case, with null for a family whose analysis pointer is null.
  // The nested object gets no envelope, since the outer one already has it, and a pad of two
  // spaces, which puts its fields at four.
  for (const auto& [name, run] : {std::pair{"ipv4", &v4}, std::pair{"ipv6", &v6}})
    out += "  " + field(name, run->analysis ? runObject(*run->analysis, run->start, run->ranFor, "  ", nullptr) : "null") +
           ",\n";
  std::string parting = "null";
  if (c.parting)
    parting = "{" + field("ipv4", jsonString(c.parting->first)) + ", " + field("ipv6", jsonString(c.parting->second)) +
              "}";
  out += "  \"comparison\": {" + field("key", jsonString(comparisonKey(c.kind))) + ", " +
         field("text", jsonString(comparisonLine(c))) + ", " + field("advice", jsonString(comparisonAdvice(c))) + ", " +
         field("medianDifference", msOrNull(c.medianDifferenceMs)) + ", " +
         field("worstDifference", msOrNull(c.worstDifferenceMs)) + ", " + field("parting", parting) + "}\n";
  return out + "}\n";
}
