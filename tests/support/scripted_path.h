// A scripted network path behind the ICMP table, driven by a fake clock: a five-minute run takes
// milliseconds, and hops answer, stay silent, lose probes or answer late exactly as a test says.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/run.h"
#include "report/run_report.h"

namespace testsupport {

struct scriptedReply {
  echoKind kind = echoKind::noAnswer;
  std::string from;  // address of the answering node
  uint32_t rttMs = 0;
  uint8_t code = 0;  // of a time exceeded or unreachable answer

  bool answered() const { return kind != echoKind::noAnswer && kind != echoKind::sendFailed; }
};

struct probeLog {
  int ttl;
  int64_t atMs;  // fake time when it was sent
};

// A message, or the photo after the messages (text is then its caption).
struct sentMessage {
  std::string token, chat, text;
  std::string photo;  // the photo's PNG; empty for a message
  int64_t atMs = 0;   // fake time when it was sent
};

class scriptedPath {
 public:
  // The path: what answers a probe with this TTL, given how many probes this TTL had before.
  std::function<scriptedReply(int ttl, int64_t nth)> hop;
  std::string createFailure;  // when set, opening the prober fails with this text
  // What the path's resolver answers for names (address literals need none), several addresses
  // separated by commas; any other name does not resolve.
  std::map<std::string, std::string> names;

  proberOpener opener();
  // What the path answers a request at this TTL, on the fake clock.
  echoResult answer(int ttl, std::chrono::milliseconds limit);
  runClock clock();
  int64_t nowMs() const { return nowNs_ / 1000000; }

  std::vector<probeLog> probes;
  int creates = 0;
  int closes = 0;
  // What the report layer delivered and stored, when the run was given scriptedServices.
  std::vector<sentMessage> sent;
  std::string assessment;
  // Why Telegram refuses every message and photo; empty: it takes them.
  std::string refusal;

 private:
  int64_t nowNs_ = 0;
  std::vector<int64_t> perTtl_;
};

// A router's time-exceeded reply at this TTL, from 10.0.<ttl>.1.
scriptedReply router(int ttl, uint32_t rttMs = 10);
// The destination's echo reply.
scriptedReply echoFrom(const std::string& dest, uint32_t rttMs = 10);
// A path of routers 10.0.<ttl>.1 up to the destination at destTTL answering from dest.
std::function<scriptedReply(int, int64_t)> simplePath(int destTTL, const std::string& dest, uint32_t rttMs = 10);

// Records what the window would show of a run, in its words (the window's own callbacks), and the
// run's facts as they came.
struct recorder {
  std::vector<std::string> statuses;
  std::vector<std::string> verdicts;
  std::vector<std::vector<rowData>> rows;
  std::vector<runProgress> progress;
  int stopAllowed = 0;  // how often Stop was unlocked
  std::function<bool()> stopWhen = [] { return false; };
  runCallbacks callbacks();
};

// Services with the scripted path: owners left empty, a fixed verdict ("HEALTHY — scripted"), and the
// real report layer, which stores its assessment (and hands it to `keep` too) and posts its messages to
// the delivery into the path's records, pausing on the path's fake clock.
runServices scriptedServices(scriptedPath& path, reportDelivery delivery = {}, assessmentSink keep = {},
                             std::function<void(const std::string&)> failed = {});
reportServices scriptedReport(scriptedPath& path, assessmentSink keep = {},
                              std::function<void(const std::string&)> failed = {});

// Sweeps of a probe log: the TTLs of each sweep in order (a sweep starts at TTL 1).
std::vector<std::vector<int>> sweepsOf(const std::vector<probeLog>& probes);

}  // namespace testsupport
