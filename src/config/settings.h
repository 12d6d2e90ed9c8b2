// Run configuration from environment, configuration file and build-time defaults.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include "config/identity.h"
#include "config/targets.h"

struct Config {
  std::vector<tinfo> Targets;
  std::chrono::nanoseconds Duration{0};
  std::string TGToken;
  std::string TGChat;
  std::string Site;
  bool NoASN = false;
  std::string UpdateURL;  // never ends in "/"
};

struct configResult {
  Config config;
  std::string error;  // empty on success
};

inline constexpr const char* kConfFileName = "zelk-monitor.conf";

// Loads the file, resolves every setting, fills the identity lists and parses the targets.
configResult buildConfig();
// Fills fileConf from the configuration files beside the executable and in the working directory.
void loadConf();
std::string resolve(const std::string& envName, const std::string& key, const std::string& buildDefault,
                    const std::string& fallback);
bool truthy(const std::string& s);

// The operator's identity lists from their setting texts; pieces that do not parse are skipped.
identityLists parseIdentity(const std::string& homePrefixes, const std::string& homeName, const std::string& homeASNs,
                            const std::string& specialIPs, const std::string& cgnat);

// Lower-case key -> value, as read by loadConf.
std::map<std::string, std::string>& fileConf();
// Parses one configuration text into entries (exposed for the fuzzer and tests).
void parseConfText(const std::string& text, std::map<std::string, std::string>& into);
