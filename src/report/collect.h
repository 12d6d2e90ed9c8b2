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
  std::string body;  // the start of the answer's body: a refusal says there why, an enrollment holds the token
};

// Posts one JSON body with a bearer credential (a reporter token, or an enrollment key).
using postFn =
    std::function<postAnswer(const std::string& url, const std::string& credential, const std::string& body)>;

struct collectorLink {
  std::string url;  // empty: no collector, nothing is posted or kept
  // A reporter token set by hand; it wins over enrollment.
  std::string token;
  // Without a token set by hand: the installation enrolls once with this key for a reporter token of its
  // own, kept in the state folder and used from then on.
  std::string enrollKey;
  stateFolder state;  // keeps the enrolled token, and in its spool folder what the collector did not take
  // What the enrollment says of the installation: a label for the collector's staff only.
  std::string program;
  std::string version;
  std::string reporter;
  postFn post;  // not set: postDocument
};

// The most documents the spool keeps; beyond it the oldest goes.
inline constexpr size_t kSpoolLimit = 100;

// One POST of a JSON body with the credential as a bearer credential, within a time limit; a URL the
// collector rule refuses is refused here too, before any connection.
postAnswer postDocument(const std::string& url, const std::string& credential, const std::string& document);

// Where an installation enrolls: the collector URL with its path's final segment "reports" replaced by
// "enroll", else the URL's origin with "/v1/enroll"; a query or fragment is left out.
std::string enrollURL(const std::string& collectURL);

// Posts the document, then (once the collector answered) every spooled one, oldest first; first, with
// an enrollment key and no token, it takes the kept token or enrolls for one. A document the collector
// did not take, for want of an answer or a token or for a fault of its own, is kept in the spool; one it
// refused as not a report is dropped; a refusal of an enrolled token drops that token, so the next run
// enrolls anew. Returns why the document was not delivered, empty when it was or when no collector is
// set; no token or key is ever in it.
std::string collectReport(const std::string& document, const collectorLink& link);
