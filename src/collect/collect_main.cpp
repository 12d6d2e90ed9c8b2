// velqor-collect: keeps the reports the programs post and shows support staff where loss begins.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <iostream>

#include "base/text.h"
#include "collect/collect_args.h"
#include "collect/credentials.h"
#include "collect/server.h"
#include "collect/store.h"
#include "collect/time_text.h"
#include "platform/files.h"

namespace {

// A command that was understood but could not be carried out exits with 1, a command line that
// could not be used with 2, so a script can tell the two apart.
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Hands the status back so that a caller can report and leave in one statement. Messages go to
// stderr, which leaves stdout to the tokens and lists a script may read.
int fail(const std::string& why, int status = kExitFailed) {
  std::cerr << "velqor-collect: " << text::printable(why) << "\n";
  return status;
}

// Root making credentials in a database file the service owns would leave files the service cannot
// write (the WAL, a new database): such a command is to run as the owner.
std::string ownerProblem(const std::string& db) {
  // An empty answer means go ahead. Only root is held back, and only for a database that is a
  // file, since a Postgres one has no local owner to compare.
  if (geteuid() != 0 || isPostgres(db)) return {};
  struct stat st {};
  std::string dir = platform::dirName(db);
  if (dir.empty()) dir = ".";
  // The directory is looked at only when the file itself cannot be, so st describes the existing
  // database or else the place where a new one would be made. If neither can be read there is no
  // owner to judge by, and opening the store is left to report the trouble.
  if (stat(db.c_str(), &st) != 0 && stat(dir.c_str(), &st) != 0) return {};
  if (st.st_uid == 0) return {};
  return db + " belongs to user id " + std::to_string(st.st_uid) +
         ": run this as that user, for example sudo -u velqor-collect velqor-collect --db " + db + " ...";
}

// The key first, so that it makes no more while its tokens go; the tokens of a key of that name removed
// before go too.
int removeKeyWithTokens(reportStore& store, const std::string& name) {
  // The key is looked up first because its absence is no error yet: tokens it made earlier may
  // still be there to remove.
  const auto keys = store.credentials(credentialKind::enrollKey);
  if (!keys.error.empty()) return fail(keys.error);
  const bool present =
      std::any_of(keys.value.begin(), keys.value.end(), [&name](const credential& k) { return k.name == name; });
  if (present) {
    // Returning here leaves the tokens untouched while the key may still be in place, so the same
    // command can be run again.
    if (std::string error = store.removeCredential(credentialKind::enrollKey, name); !error.empty()) return fail(error);
  }
  const auto tokens = store.removeEnrolledTokens(name);
  if (!tokens.error.empty()) return fail(tokens.error);
  // Only when there was neither a key nor a token of that name did the command have nothing to do.
  if (!present && tokens.value == 0) return fail("there is none named " + name);
  const std::string count = std::to_string(tokens.value) + (tokens.value == 1 ? " token" : " tokens");
  std::cerr << "velqor-collect: "
            << (present ? "enrollment key " + name + " removed with the " + count + " it made"
                        : "the " + count + " of the removed enrollment key " + name + " removed")
            << "; they stop working within a minute\n";
  return 0;
}

// Runs one credential command and returns the exit status. The owner is checked before the store
// is opened, because opening may already create files. The command then gives the kind of
// credential, so one switch serves all three kinds; whatever is neither a token nor an enroll-key
// command counts as a viewer one.
int manage(const collectOptions& o) {
  if (std::string problem = ownerProblem(o.db); !problem.empty()) return fail(problem);
  std::string error;
  auto store = reportStore::open(o.db, error);
  if (!store) return fail("cannot open the database: " + error);
  const bool reporter = o.command == collectCommand::tokenAdd || o.command == collectCommand::tokenList ||
                        o.command == collectCommand::tokenRemove;
  const bool key = o.command == collectCommand::enrollKeyAdd || o.command == collectCommand::enrollKeyList ||
                   o.command == collectCommand::enrollKeyRemove;
  const credentialKind kind = reporter ? credentialKind::reporter
                              : key    ? credentialKind::enrollKey
                                       : credentialKind::viewer;
  const char* what = reporter ? "reporter token" : key ? "enrollment key" : "viewer";
  switch (o.command) {
    case collectCommand::tokenAdd:
    case collectCommand::viewerAdd:
    case collectCommand::enrollKeyAdd: {
      const auto token = newToken();
      if (!token) return fail("the system gave no random bytes");
      // The store gets only the hash, so the token in this variable is the one readable copy.
      error = store->addCredential(kind, o.name, tokenHash(*token), static_cast<int64_t>(std::time(nullptr)));
      if (!error.empty()) return fail(error);
      // Printed only once the store has accepted the hash, so a token that is shown is one that
      // was added. It stands alone on stdout, so a shell can capture it while the explanation
      // still reaches the terminal.
      std::cout << *token << "\n";
      std::cerr << "velqor-collect: " << what << " " << o.name << " added. The " << (key ? "key" : "token")
                << " above is shown this once; "
                << (reporter ? "the programs send it as Authorization: Bearer TOKEN."
                    : key    ? "the programs enroll with it (enroll_key, ZELK_ENROLL_KEY or ZELK_DEFAULT_ENROLL_KEY)."
                             : "sign in as " + o.name + " with it as the password.")
                << "\n";
      return 0;
    }
    case collectCommand::enrollKeyRemove:
      if (o.tokens) return removeKeyWithTokens(*store, o.name);
      // Without --tokens a key is removed just like the other kinds, and its tokens stay.
      [[fallthrough]];
    case collectCommand::tokenRemove:
    case collectCommand::viewerRemove:
      error = store->removeCredential(kind, o.name);
      if (!error.empty()) return fail(error);
      std::cerr << "velqor-collect: " << what << " " << o.name << " removed"
                << (key ? "; it enrolls no more, and the tokens it made keep working (enroll-key remove " + o.name +
                              " --tokens removes them)"
                        : "")
                << "\n";
      return 0;
    // The three list commands end here; main never passes serve to this function.
    default: {
      const auto list = store->credentials(kind);
      if (!list.error.empty()) return fail(list.error);
      for (const auto& c : list.value) {
        std::cout << c.name << "\t" << utcText(c.created) << " UTC";
        if (key) std::cout << "\t" << c.enrolled << (c.enrolled == 1 ? " token" : " tokens");
        std::cout << "\n";
      }
      if (!o.all) return 0;
      // After the ones made by hand, so that their lines stay as they were.
      const auto enrolled = store->enrolledTokens();
      if (!enrolled.error.empty()) return fail(enrolled.error);
      for (const auto& c : enrolled.value) std::cout << c.name << "\t" << utcText(c.created) << " UTC\n";
      return 0;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The database holds credential hashes and customers' reports: no one else reads the files made here.
  umask(077);
  const collectOptions o = parseCollectArgs(std::vector<std::string>(argv + 1, argv + argc));
  // An unusable line is reported before help or version is considered, so it ends with the usage
  // and status 2 even if one of those was asked for too.
  if (!o.error.empty()) {
    std::cerr << kCollectUsage << "\n";
    return fail(o.error, kExitUsage);
  }
  if (o.help) {
    std::cout << collectHelp();
    return 0;
  }
  if (o.version) {
    std::cout << collectVersion() << "\n";
    return 0;
  }
  if (o.command != collectCommand::serve) return manage(o);
  std::string error;
  auto store = reportStore::open(o.db, error);
  if (!store) return fail("cannot open the database: " + error);
  // The server borrows the store, which main keeps open until this call returns. The values are
  // matched by position, and several are plain strings, so a swapped pair would still compile.
  error = serveCollector(*store, {o.host, o.port, o.tlsCert, o.tlsKey, o.trustedProxies, o.limits});
  if (!error.empty()) return fail(error);
  return 0;
}
