/*
 * Builds the collector's HTML pages as strings: each public function assembles a body and hands it
 * to frame, which adds the head, header and title. The helpers are of two kinds. cell, textInput
 * and windowInputs return markup, ready to append; linkText, joined and onsetText return plain
 * text that still has to go through html(), which cell and the item lambda in runPage do. Keep the
 * two apart when adding a column or an entry.
 */
#include "collect/pages.h"

#include "base/numfmt.h"
#include "collect/html.h"
#include "collect/time_text.h"

namespace {

// Title and viewer go through html() here, but body is inserted as it stands, so the caller must
// already have done that for the values in it. An empty viewer leaves out the navigation and the
// sign-out form, as on the login page.
std::string frame(const std::string& title, const std::string& viewer, const std::string& body) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width\"><title>" +
      html(title) +
      " — Velqor path reports</title><link rel=\"stylesheet\" href=\"/static/page.css\">"
      "<script src=\"/static/page.js\" defer></script></head>\n<body><header><strong>Velqor path reports</strong>";
  if (!viewer.empty()) {
    out +=
        " <nav><a href=\"/\">Where loss begins</a> <a href=\"/runs\">Runs</a></nav>"
        "<form method=\"post\" action=\"/logout\" class=\"signout\"><span>" +
        html(viewer) + "</span> <button>Sign out</button></form>";
  }
  return out + "</header>\n<main><h1>" + html(title) + "</h1>\n" + body + "</main></body></html>\n";
}

// Only the text goes through html(); cls enters the attribute unchanged, so it has to be a plain
// class name. With a null cls the attribute is left out.
std::string cell(const std::string& text, const char* cls = nullptr) {
  return cls ? "<td class=\"" + std::string(cls) + "\">" + html(text) + "</td>" : "<td>" + html(text) + "</td>";
}

// An empty `from` means there was no clean hop before the loss, so the link starts at the client.
// With both ends empty the text is "client → ?".
std::string linkText(const std::string& from, const std::string& to) {
  const std::string start = from.empty() ? "client" : from == kCustomerLan ? "customer LAN" : from;
  return start + " → " + (to.empty() ? "?" : to);
}

std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

// Shared by the forms of onsetPage and runsPage, so both send the window under the same names,
// since and until, and open with the window being shown.
std::string windowInputs(timeWindow w) {
  return "<label>From <input type=\"datetime-local\" name=\"since\" value=\"" + inputText(w.since) +
         "\"></label> <label>to <input type=\"datetime-local\" name=\"until\" value=\"" + inputText(w.until) +
         "\"></label>";
}

// Label and name are inserted unchanged and are meant to be literals; the value is data inside a
// quoted attribute, so it goes through html().
std::string textInput(const char* label, const char* name, const std::string& value) {
  return "<label>" + std::string(label) + " <input name=\"" + name + "\" value=\"" + html(value) + "\"></label> ";
}

// A run without an onset gives an empty string, which runsPage shows as an empty cell; runPage
// tests for the onset itself and leaves the entry out.
std::string onsetText(const runRow& r) {
  if (!r.onset) return "";
  return "hop " + numfmt::integer(r.onset->hop) + ", " + r.onset->network + ", " +
         linkText(r.onset->cleanAddress, r.onset->address) + ", " + numfmt::fixed(r.onset->loss, 1) + " %";
}

}  // namespace

// A first visit and a failed attempt get the same form; only the problem text differs, and the
// user field is not filled in again.
std::string loginPage(const std::string& problem) {
  std::string body;
  if (!problem.empty()) body += "<p class=\"problem\">" + html(problem) + "</p>\n";
  body +=
      "<form method=\"post\" action=\"/login\" class=\"login\">"
      "<label>User <input name=\"user\" autocomplete=\"username\" required></label>"
      "<label>Token <input name=\"token\" type=\"password\" autocomplete=\"current-password\" required></label>"
      "<button>Sign in</button></form>\n";
  return frame("Sign in", "", body);
}

// Rows are printed in the order given, so sorting is up to the caller. The header, the cells and
// the colspan of the empty row have to agree on ten columns.
std::string onsetPage(const std::vector<onsetRow>& rows, timeWindow w, const std::string& viewer) {
  std::string body = "<form method=\"get\" action=\"/\" class=\"window\">" + windowInputs(w) +
                     " <button>Show</button> <span class=\"note\">Times in UTC.</span></form>\n";
  body +=
      "<p>Each row is a place where loss begins: the network of the first lossy hop that the loss never leaves up "
      "to the end of the path, and the link into it from the last clean hop. Many reporters on one row point at a "
      "shared link; loss that begins inside customers' own networks (at a private address) is one row per network, "
      "with a reporter for each customer.</p>\n";
  body +=
      "<p>Reporters are installations of the programs (each has a reporter token of its own), whatever names their "
      "reports give; source networks are the networks the reports came from (the /24 of an IPv4 address, the /48 "
      "of an IPv6 one). Many reporters from few source networks may be one office, or one sender.</p>\n";
  body +=
      "<table id=\"onsets\"><thead><tr><th>Network</th><th>Owner</th><th>Link (last clean hop → first lossy hop)</th>"
      "<th>Reporters</th><th>Source networks</th><th>Runs</th><th>Median loss %</th><th>First seen</th>"
      "<th>Last seen</th><th>Verdicts</th></tr></thead><tbody>\n";
  for (const auto& r : rows) {
    // A row for customers' own networks stands for many customers at once, so a fixed phrase takes
    // the place of a single link.
    body += "<tr>" + cell(r.network.empty() ? "(unknown)" : r.network, "network") + cell(r.owner, "owner") +
            cell(r.ownNetworks ? "inside each customer's own network" : linkText(r.linkFrom, r.linkTo), "link") +
            cell(numfmt::integer(r.reporters), "reporters") + cell(numfmt::integer(r.sourceNetworks), "sources") +
            cell(numfmt::integer(r.runs), "runs") + cell(numfmt::fixed(r.medianLoss, 1), "loss") +
            cell(utcText(r.firstSeen), "first") + cell(utcText(r.lastSeen), "last") +
            cell(joined(r.verdicts), "verdicts") + "</tr>\n";
  }
  if (rows.empty()) body += "<tr><td colspan=\"10\">No lossy runs in this window.</td></tr>\n";
  body += "</tbody></table>\n";
  // Both svg elements are sent empty, and the page itself holds no chart data. The section carries
  // the window as bare digits from to_string, not as the formatted times used in the table.
  body += "<section id=\"charts\" data-since=\"" + std::to_string(w.since) + "\" data-until=\"" +
          std::to_string(w.until) +
          "\"><h2>Runs per hour (UTC)</h2><svg id=\"chart-runs\" role=\"img\" aria-label=\"Runs per hour\"></svg>"
          "<h2>Lossy runs per hour in the networks most reporters lose packets in (UTC)</h2>"
          "<svg id=\"chart-networks\" role=\"img\" aria-label=\"Lossy runs per hour by network\"></svg></section>\n";
  return frame("Where loss begins", viewer, body);
}

// The form is filled from f, so the viewer sees which filter gave this list. The limit is only
// quoted in the note: the runs are printed as passed, neither cut nor sorted here.
std::string runsPage(const std::vector<runRow>& runs, const runFilter& f, const std::string& viewer) {
  std::string body = "<form method=\"get\" action=\"/runs\" class=\"filter\">" +
                     textInput("Reporter", "reporter", f.reporter) + textInput("Target", "target", f.target) +
                     textInput("Verdict", "verdict", f.verdict) + windowInputs(f.window) +
                     " <button>Filter</button> <span class=\"note\">Times in UTC; the latest " +
                     numfmt::integer(f.limit) + " runs.</span></form>\n";
  body +=
      "<table id=\"runs\"><thead><tr><th>Start</th><th>Reporter</th><th>Target</th><th>Family</th><th>Verdict</th>"
      "<th>State</th><th>Where loss begins</th><th></th></tr></thead><tbody>\n";
  for (const auto& r : runs) {
    // The last cell is written by hand, because cell() would put the tags of the link through
    // html() as well.
    body += "<tr>" + cell(utcText(r.started), "start") + cell(r.reporter, "reporter") + cell(r.target, "target") +
            cell(r.family, "family") + cell(r.verdict, "verdict") + cell(r.state, "state") +
            cell(onsetText(r), "onset") + "<td><a href=\"/runs/" + std::to_string(r.id) + "\">open</a></td></tr>\n";
  }
  if (runs.empty()) body += "<tr><td colspan=\"8\">No runs match.</td></tr>\n";
  body += "</tbody></table>\n";
  return frame("Runs", viewer, body);
}

// What r holds is shown even without texts; the page then ends after the list with a message
// instead of the hops and the assessment. The start by the reporter's clock comes from texts, so
// it is missing in that case too.
std::string runPage(const runRow& r, const std::optional<runTexts>& texts, const std::string& viewer) {
  auto item = [](const char* term, const std::string& value) {
    return "<dt>" + std::string(term) + "</dt><dd>" + html(value) + "</dd>";
  };
  std::string body = "<dl class=\"run\">" + item("Reporter", r.reporter) + item("Target", r.target) +
                     item("Family", r.family) + item("Start (UTC)", utcText(r.started));
  if (texts) body += item("Start (reporter's clock)", texts->startLocal);
  body += item("Verdict", r.verdict) + item("State", r.state);
  if (r.onset) body += item("Where loss begins", onsetText(r));
  body += item("Report", r.reportId) + "</dl>\n";
  if (!texts) return frame("Run", viewer, body + "<p class=\"problem\">The stored document cannot be shown.</p>\n");
  body += "<h2>Hops</h2>\n<pre id=\"rows\">" + html(texts->table) + "</pre>\n";
  body += "<h2>Assessment</h2>\n<pre id=\"assessment\">" + html(texts->assessment) + "</pre>\n";
  // An empty comparison drops the whole section, so no heading stands over an empty block.
  if (!texts->comparison.empty())
    body += "<h2>Both families</h2>\n<pre id=\"comparison\">" + html(texts->comparison) + "</pre>\n";
  return frame("Run", viewer, body);
}

// Takes the message as plain text, since it goes through html() here; markup in it would not work
// as markup.
std::string messagePage(const std::string& title, const std::string& message, const std::string& viewer) {
  return frame(title, viewer, "<p class=\"problem\">" + html(message) + "</p>\n");
}
