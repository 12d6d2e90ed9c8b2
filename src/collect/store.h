// The collector's store: reports in; the onset table, the runs, the chart's counts and the
// credentials out. One class over SQLite or PostgreSQL (chosen by --db), with the same SQL for both.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "collect/report_record.h"
#include "collect/session_pool.h"

struct timeWindow {
  int64_t since = 0;  // seconds since 1970-01-01 UTC, inclusive
  int64_t until = 0;  // exclusive
};

// A read's answer, or why the database could not give one (it is down, or the statement failed).
template <class T>
struct dbResult {
  T value{};
  std::string error;
};

enum class addOutcome { stored, duplicate, unavailable };
struct addResult {
  addOutcome outcome = addOutcome::unavailable;
  std::string error;  // why it is unavailable
};

// A row of "where loss begins": the lossy runs of a window whose loss begins on one link into one network.
struct onsetRow {
  std::string network;  // "AS64496", or the owner label
  std::string asn;
  std::string owner;
  std::string linkFrom;  // empty: the customer's own computer; kCustomerLan: a private address in its LAN
  std::string linkTo;
  // The row of this network's runs whose loss begins inside customers' own networks: thirty bad home
  // networks are thirty reporters here, and no link.
  bool ownNetworks = false;
  int64_t reporters = 0;       // distinct reporter tokens: installations, whatever names they give
  int64_t sourceNetworks = 0;  // distinct networks (/24, /48) the reports came from
  int64_t runs = 0;
  double medianLoss = 0;  // at the onset hop
  int64_t firstSeen = 0;
  int64_t lastSeen = 0;
  std::vector<std::string> verdicts;  // sorted
};

struct runFilter {
  std::string reporter{};  // each empty: any
  std::string target{};
  std::string verdict{};
  timeWindow window{};
  int64_t limit = 200;
};

struct runRow {
  int64_t id = 0;
  std::string reportId;
  std::string reporter;
  std::string target;
  std::string family;
  std::string verdict;
  std::string state;
  int64_t started = 0;
  std::optional<onsetRecord> onset;
};

struct storedRun {
  runRow run;
  std::string body;  // the whole document
};

// Runs per hour by state, and the lossy runs per hour of the networks most reporters lose packets in.
struct hourCount {
  int64_t hour = 0;  // seconds since 1970 at the hour's start
  int64_t clean = 0, lossy = 0, silent = 0;
};
struct networkSeries {
  std::string network;
  std::string owner;
  int64_t reporters = 0;
  int64_t sourceNetworks = 0;
  std::vector<std::pair<int64_t, int64_t>> lossyByHour;  // (hour, runs), hours with none left out
};
struct hourlyCounts {
  std::vector<hourCount> hours;
  std::vector<networkSeries> networks;
};

// Enrollment keys make reporter tokens (POST /v1/enroll), one per installation of the programs.
enum class credentialKind { reporter, viewer, enrollKey };
struct credential {
  int64_t id = 0;
  std::string name;
  int64_t created = 0;
  int64_t enrolled = 0;  // an enrollment key's: the reporter tokens made with it
  bool byKey = false;    // a reporter token an enrollment key made (not one made by hand)
};

// A PostgreSQL URI (postgresql:// or postgres://) rather than an SQLite file.
bool isPostgres(const std::string& db);

class reportStore {
 public:
  // Opens the database (a file path, or a postgresql:// or postgres:// URI) and brings its schema to the
  // newest step. Nothing and the reason when it cannot.
  static std::unique_ptr<reportStore> open(const std::string& db, std::string& error);

  // `writers`: how many batches may be written at once (SQLite has one writer; PostgreSQL takes many).
  reportStore(sessionOpener open, size_t writers);

  // Stores a report once and returns after the commit, with the reporter token it came with and the
  // network it came from (client_address.h; empty: not known). Reports that arrive together are
  // written in one transaction: one sync of the disk for many. When such a batch fails, its reports
  // are tried one by one, so one bad report (or a deadlock between writers) costs the others nothing.
  addResult add(const reportRecord& report, int64_t tokenId, const std::string& sourceNetwork, int64_t now);

  dbResult<std::vector<onsetRow>> onsets(timeWindow w);
  dbResult<std::vector<runRow>> runs(const runFilter& f);
  dbResult<std::optional<storedRun>> run(int64_t id);
  dbResult<hourlyCounts> hourly(timeWindow w, size_t topNetworks);

  // Credentials are kept as the SHA-256 of their token only. An error when the name is taken.
  std::string addCredential(credentialKind kind, const std::string& name, const std::string& tokenHash, int64_t now);
  // An error when there is none by that name. The tokens a removed enrollment key made keep working; a
  // reporter token an enrollment key made is named "KEY:" and the first 16 digits of its hash.
  std::string removeCredential(credentialKind kind, const std::string& name);
  // Reporter tokens: the ones made by hand (enrolled ones are counted in their key's `enrolled`).
  dbResult<std::vector<credential>> credentials(credentialKind kind);
  // The reporter tokens enrollment keys made, by name.
  dbResult<std::vector<credential>> enrolledTokens();
  // Removes the reporter tokens the enrollment key of that name made, or a key of that name that was
  // removed without them; how many.
  dbResult<int64_t> removeEnrolledTokens(const std::string& keyName);
  // A reporter token an enrollment key made; the new credential's id.
  dbResult<int64_t> addEnrolledToken(const credential& key, const std::string& tokenHash, int64_t now);
  // The credential a token's hash belongs to; with a name, only when the name matches too.
  dbResult<std::optional<credential>> credentialByHash(credentialKind kind, const std::string& tokenHash,
                                                       const std::string& name = {});

  // Empty when the database answers.
  std::string ping();

  std::string addSession(const std::string& idHash, int64_t viewerId, int64_t expires, int64_t now);
  dbResult<std::optional<credential>> sessionViewer(const std::string& idHash, int64_t now);
  std::string dropSession(const std::string& idHash);

 private:
  struct pendingAdd {
    const reportRecord* report;
    int64_t tokenId;
    const std::string* sourceNetwork;
    int64_t now;
    addResult result;
    bool done = false;
  };
  void writeBatch(const std::vector<pendingAdd*>& batch);
  // Writes the reports in one transaction; false (and nothing written) when any of them failed.
  bool writeTogether(sessionPool::lease& db, const std::vector<pendingAdd*>& batch, std::string& error);
  sessionPool::lease session(std::string& error);

  sessionPool pool_;
  std::mutex writeMu_;
  std::condition_variable written_;
  std::deque<pendingAdd*> queue_;
  size_t writers_ = 0;  // batches being written
  size_t maxWriters_;
};
