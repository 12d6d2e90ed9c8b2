#include "collect/api_json.h"

#include <nlohmann/json.hpp>

#include "collect/time_text.h"

namespace {

using json = nlohmann::ordered_json;

std::string dumped(const json& j) {
  // Every string in it is UTF-8 already (the store keeps what the parser admitted).
  return j.dump(-1, ' ', false, json::error_handler_t::replace) + "\n";
}

json windowJson(timeWindow w) {
  return {{"since", isoUtc(w.since)}, {"until", isoUtc(w.until)}};
}

json textOrNull(const std::string& s) {
  return s.empty() ? json() : json(s);
}

// The link into a place as the onset rows write it, so that one link reads the same in every answer:
// from null (the customer's computer), "LAN" (a private clean hop) or an address; none inside the
// customer's own network.
json linkJson(const onsetRecord& o) {
  return o.own ? json() : json{{"from", textOrNull(o.linkFrom)}, {"to", textOrNull(o.linkTo)}};
}

json runOf(const runRow& r) {
  json j = {{"id", r.id},         {"report", r.reportId},       {"reporter", r.reporter},
            {"target", r.target}, {"family", r.family},         {"verdict", r.verdict},
            {"state", r.state},   {"start", isoUtc(r.started)}, {"onset", nullptr}};
  if (r.onset) {
    j["onset"] = {{"hop", r.onset->hop},
                  {"address", textOrNull(r.onset->address)},
                  {"asn", textOrNull(r.onset->asn)},
                  {"owner", r.onset->owner},
                  {"network", r.onset->network},
                  {"link", linkJson(*r.onset)},
                  {"loss", r.onset->loss}};
  }
  return j;
}

}  // namespace

std::string onsetsJson(const std::vector<onsetRow>& rows, timeWindow w) {
  json list = json::array();
  for (const auto& r : rows) {
    list.push_back(
        {{"network", r.network},
         {"asn", textOrNull(r.asn)},
         {"owner", r.owner},
         {"link", r.ownNetworks ? json() : json{{"from", textOrNull(r.linkFrom)}, {"to", textOrNull(r.linkTo)}}},
         {"ownNetworks", r.ownNetworks},
         {"reporters", r.reporters},
         {"sourceNetworks", r.sourceNetworks},
         {"runs", r.runs},
         {"medianLoss", r.medianLoss},
         {"firstSeen", isoUtc(r.firstSeen)},
         {"lastSeen", isoUtc(r.lastSeen)},
         {"verdicts", r.verdicts}});
  }
  return dumped({{"window", windowJson(w)}, {"onsets", list}});
}

std::string runsJson(const std::vector<runRow>& runs) {
  json list = json::array();
  for (const auto& r : runs) list.push_back(runOf(r));
  return dumped({{"runs", list}});
}

std::string hourlyJson(const hourlyCounts& counts, timeWindow w) {
  json hours = json::array();
  for (const auto& h : counts.hours)
    hours.push_back({{"hour", isoUtc(h.hour)}, {"clean", h.clean}, {"lossy", h.lossy}, {"silent", h.silent}});
  json networks = json::array();
  for (const auto& n : counts.networks) {
    json series = json::array();
    for (const auto& [hour, runs] : n.lossyByHour) series.push_back({{"hour", isoUtc(hour)}, {"lossy", runs}});
    networks.push_back({{"network", n.network},
                        {"owner", n.owner},
                        {"reporters", n.reporters},
                        {"sourceNetworks", n.sourceNetworks},
                        {"hours", series}});
  }
  return dumped({{"window", windowJson(w)}, {"hours", hours}, {"networks", networks}});
}

std::string runJsonOf(const storedRun& page) {
  json j = runOf(page.run);
  // The document as it arrived; it parsed once, so it parses again.
  j["document"] = json::parse(page.body, nullptr, false);
  return dumped(j);
}

std::string errorJson(const std::string& message) {
  return dumped({{"error", message}});
}
