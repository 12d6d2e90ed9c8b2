// What follows a run's sweeps, as the report layer does it: the AS data and the analysis, then the
// assessment, the four report messages and their delivery. The window program hands these to the
// run; the command line calls them itself.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/wall_time.h"
#include "config/settings.h"
#include "engine/run.h"
#include "engine/run_both.h"
#include "report/comparison.h"
#include "ownership/classify.h"
#include "report/timeline.h"

// Keeps a run's assessment for whoever shows it; `build` makes the text and may run under a lock.
using assessmentSink = std::function<void(const std::function<std::string()>& build)>;

struct reportServices {
  // AS numbers and names into the rows of one run (does nothing when noASN is set).
  std::function<void(std::vector<rowData>&, bool noASN)> enrich;
  // The local wall-clock reading of the run's start.
  std::function<wallTime(std::chrono::system_clock::time_point)> localTime;
  assessmentSink storeAssessment;
  // Posts one message: why it was not delivered (the token scrubbed), or empty.
  std::function<std::string(const std::string& token, const std::string& chat, const std::string& message)> send;
  // The timeline picture as a PNG, painted by whoever can paint; empty when it cannot. Not set: no photo.
  std::function<std::string(const timelinePicture&)> timelinePng;
  // Posts the one photo after the messages, answering as send does.
  std::function<std::string(const std::string& token, const std::string& chat, const std::string& caption,
                            const std::string& png)>
      sendPhoto;
  // Hears why each message or photo was not delivered; not set: a failed delivery goes unreported.
  std::function<void(const std::string& why)> deliveryFailed;
  std::function<void(std::chrono::nanoseconds)> sleep;
  // Hears the comparison of a run of both families once it is made; not set: nobody asks.
  std::function<void(const familyComparison&)> comparisonMade;
  // Hears the run's report document (the JSON of velqor-diag --json, with a new id) once the messages
  // are out; not set: none is made.
  std::function<void(const std::string& document)> documentMade;
};

inline constexpr std::chrono::milliseconds kMessagePause{400};

// Where the report goes and what it says of the place it was made: the bot and chat (nothing is
// posted unless both are set), and the site label of the first message (none from the window).
struct reportDelivery {
  std::string token;
  std::string chat;
  std::string site;
  std::string program;   // which program reports, named in its report document
  std::string reporter;  // who reports, named there; empty: the computer's name
};
// The settings' delivery: their bot, chat, site label and reporter.
reportDelivery deliveryOf(const Config& cfg);

// AS data into the hops, then verdict and detail; the operator's addresses the lookups found are
// recorded in the book.
void analyseRun(analysisResult& analysis, bool noASN, addressBook& book, const reportServices& svc);
// The assessment, then the messages, posted one by one with a pause after each when the configuration
// names a Telegram bot and chat, then the timeline picture as one photo, paused after in the same way.
void reportRun(const sweepOutcome& run, const reportDelivery& delivery, const reportServices& svc);

// After a run of both families (a family not measured is none): the comparison, then the assessment of
// both, the five messages and the photo of the family the comparison points at, delivered as reportRun
// delivers.
void reportBothRuns(const sweepOutcome* v4, const sweepOutcome* v6, const reportDelivery& delivery,
                    const reportServices& svc);

// Gives the run this report layer for what follows its sweeps: analyseRun with the address book, then
// reportRun to this delivery.
void handOverToReport(runServices& run, std::shared_ptr<addressBook> book, reportServices report,
                      reportDelivery delivery);
// The same for a run of both families: each family's run as above, the two together to reportBothRuns.
void handOverBothToReport(bothServices& run, std::shared_ptr<addressBook> book, reportServices report,
                          reportDelivery delivery);
