// Report documents to the operator's collector: each posted once a run is over, and one the collector
// did not take kept in a spool folder in the program's state folder and posted again after the next run.
#pragma once

#include <functional>
#include <string>

#include "config/settings.h"

// What one post came back with: the HTTP status, or why no answer came (status 0).
struct postAnswer {
  int status = 0;
  std::string error;
  std::string body;  // the start of a refusal's body: the collector says there why
};

struct collectorLink {
  std::string url;  // empty: no collector, nothing is posted or kept
  std::string token;
  stateFolder state;  // its spool folder keeps what the collector did not take
  // Posts one document; not set: postDocument.
  std::function<postAnswer(const std::string& url, const std::string& token, const std::string& document)> post;
};

// The most documents the spool keeps; beyond it the oldest goes.
inline constexpr size_t kSpoolLimit = 100;

// One POST of a document as JSON with the token as a bearer credential, within a time limit.
postAnswer postDocument(const std::string& url, const std::string& token, const std::string& document);

// Posts the document, then (once the collector answered) every spooled one, oldest first. A document
// the collector did not take, for want of an answer or for a fault of its own, is kept in the spool; one
// it refused as not a report is dropped. Returns why the document was not delivered, empty when it was
// or when no collector is set; the token is never in it.
std::string collectReport(const std::string& document, const collectorLink& link);
