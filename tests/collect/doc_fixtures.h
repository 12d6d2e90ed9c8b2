// Report documents for the collector's tests: one valid run of one family, and a run of both families.
#pragma once

#include <nlohmann/json.hpp>

namespace collecttest {

// Each hop counts 40 probes sent, so one lost probe is 2.5% loss: 28 received gives 30.0 and 32
// gives 20.0. A null address or asn becomes JSON null; it is tested first because a string can't
// be built from a null pointer.
inline nlohmann::json hopJson(int nr, const char* address, const char* owner, const char* asn, int received,
                              double avg) {
  nlohmann::json h = {{"hop", nr},
                      {"address", address ? nlohmann::json(address) : nlohmann::json()},
                      {"name", nlohmann::json()},
                      {"owner", owner},
                      {"asn", asn ? nlohmann::json(asn) : nlohmann::json()},
                      {"sent", 40},
                      {"received", received},
                      {"loss", (40 - received) * 2.5},
                      {"responders", nlohmann::json::array()}};
  // A hop that answered has the same figure in all five timings. A silent one keeps the five keys
  // with null values.
  for (const char* t : {"best", "average", "worst", "last", "jitter"})
    h[t] = received > 0 ? nlohmann::json(avg) : nlohmann::json();
  return h;
}

// The body of one family's run: client, a silent hop, loss from the ISP's hop to the destination.
inline nlohmann::json runJson(const char* family) {
  // Compared as a string, since comparing two char pointers would compare addresses. Any text but
  // "IPv6" gets the IPv4 addresses.
  const bool v6 = std::string(family) == "IPv6";
  // The texts repeat figures of the hops: 30.0% is hop 3 and 20.0% end to end is hop 4. Change a
  // received count and the verdict and loss explanation must follow.
  return {
      {"target", "example.net"},
      {"addresses", {v6 ? "2001:db8::7" : "198.51.100.7"}},
      {"start", "2026-12-15T14:03:07+02:00"},
      {"duration", "1m1s"},
      {"durationSeconds", 61.2},
      {"reached", true},
      {"address", v6 ? "2001:db8::7" : "198.51.100.7"},
      {"family", family},
      {"shortQuotes", 0},
      {"hops",
       {hopJson(1, v6 ? "fd00::1" : "192.168.1.1", "Client side", nullptr, 40, 0.5),
        hopJson(2, nullptr, "", nullptr, 0, 0),
        hopJson(3, v6 ? "2001:db8:1::1" : "203.0.113.1", "TRANSITCO-ISP Example Access ISP (AS64496)", "64496", 28,
                12.25),
        hopJson(4, v6 ? "2001:db8::7" : "198.51.100.7", "DEST-NET Example Destination (AS64511)", "64511", 32, 14)}},
      {"verdict",
       {{"key", "ISP"},
        {"detail", "Packet loss on the ISP side, beginning at hop 3. End-to-end loss: 20.0%."},
        {"text", "ISP — Packet loss on the ISP side, beginning at hop 3. End-to-end loss: 20.0%."}}},
      {"quality", {{"loss", "POOR"}, {"latency", "GOOD"}, {"jitter", "GOOD"}, {"overall", "POOR — degraded."}}},
      {"lossExplanation", "Hop 3 (203.0.113.1 — TRANSITCO-ISP Example Access ISP (AS64496)): 30.0% loss."},
      {"recommendation", "Escalate to the upstream ISP with this report."},
  };
}

// Adds the fields that stand once per report, at the top level only. The id is fixed, so two
// documents from these helpers carry the same one unless the test replaces it.
inline nlohmann::json header(nlohmann::json doc) {
  doc["id"] = "5f0c6a2e-7d1b-4c4a-9e8f-0a1b2c3d4e5f";
  doc["program"] = "velqor-diag";
  doc["version"] = "1.7.3";
  doc["reporter"] = "desk-17";
  return doc;
}

inline nlohmann::json singleDoc() {
  return header(runJson("IPv4"));
}

// A family switched off stays in the document as null. The comparison is the same whatever the
// flags are, and the duration is that of two runs: 2 x 61.2 = 122.4 seconds.
inline nlohmann::json bothDoc(bool v4, bool v6) {
  nlohmann::json doc = {{"target", "example.net"},
                        {"start", "2026-12-15T14:03:07+02:00"},
                        {"duration", "2m2s"},
                        {"durationSeconds", 122.4},
                        {"ipv4", v4 ? runJson("IPv4") : nlohmann::json()},
                        {"ipv6", v6 ? runJson("IPv6") : nlohmann::json()},
                        {"comparison",
                         {{"key", "SAME_NETWORK"},
                          {"text", "SAME_NETWORK — Both families have the problem in the same network."},
                          {"advice", "Escalate to that network with this report."},
                          {"medianDifference", 1.5},
                          {"worstDifference", nlohmann::json()},
                          {"parting", nlohmann::json()}}}};
  return header(doc);
}

}  // namespace collecttest
