// Run configuration from environment, configuration file and build-time defaults.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "config/identity.h"
#include "config/targets.h"

struct Config {
  // The target entries as written; each is resolved where it is used, not when the settings are read.
  std::vector<std::string> Targets;
  std::chrono::nanoseconds Duration{0};
  std::string TGToken;
  std::string TGChat;
  std::string Site;
  bool NoASN = false;
  bool NoNames = false;  // no reverse (PTR) lookups of the hops' names
  std::string UpdateURL;  // never ends in "/"
  // Where every report document goes (empty: nowhere), the reporter token it is sent with, and the
  // reporter's name in it (empty: the computer's).
  std::string CollectURL;
  std::string CollectToken;
  std::string Reporter;
  // With no CollectToken: the key with which this installation enrolls once for a reporter token of
  // its own.
  std::string EnrollKey;
  addressChoice Family = addressChoice::preferV4;
};

struct configResult {
  Config config;
  identityLists identity;  // the operator's, from the same settings
  std::string error;       // empty on success
};

inline constexpr const char* kConfFileName = "zelk-monitor.conf";
inline constexpr const char* kSpoolFolder = "zelk-spool";
inline constexpr const char* kReporterTokenFile = "reporter-token";

// Lower-case key -> value, as read from the configuration files.
using confEntries = std::map<std::string, std::string>;

// Where the program keeps what outlives a run: the spool of report documents the collector did not
// take, and the reporter token it enrolled for.
struct stateFolder {
  std::string path;
  // The program's own folder, made for this user alone and refused when it is a link or another
  // user's; false for the working directory of a portable setup, which the user chose and which is
  // used as it is.
  bool own = true;
  std::string error;  // why there is none; path is empty then
};
// The working directory when it holds the settings file (a portable setup); else the user's state
// folder: $XDG_STATE_HOME/velqor (else ~/.local/state/velqor) on Linux, %LOCALAPPDATA%\Velqor on
// Windows. Never beside the executable, which a user may not write and every user shares.
stateFolder programStateFolder();
// Loads the files, resolves every setting, parses the identity lists and the targets.
configResult buildConfig();
// The entries of the configuration files beside the executable and in the working directory (the
// second wins).
confEntries loadConf();
// Why a collector URL cannot be used, or empty: HTTPS, or plain HTTP to this computer only, so reports
// and the reporter token never cross a network in the clear.
std::string collectURLProblem(const std::string& url);
// The first non-empty of: the environment variable, the file entry, the build default, the fallback.
std::string resolve(const confEntries& fileConf, const std::string& envName, const std::string& key,
                    const std::string& buildDefault, const std::string& fallback);
bool truthy(const std::string& s);
// The family setting: empty (IPv4 when a name has it), "4", "6" or "both"; nothing for any other text.
std::optional<addressChoice> familyChoice(const std::string& s);

// The operator's identity lists from their setting texts; pieces that do not parse are skipped.
identityLists parseIdentity(const std::string& homePrefixes, const std::string& homeName, const std::string& homeASNs,
                            const std::string& specialIPs, const std::string& cgnat);

// Parses one configuration text into entries (exposed for the fuzzer and tests).
void parseConfText(const std::string& text, std::map<std::string, std::string>& into);
