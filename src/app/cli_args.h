// The command line of velqor-diag: options, then the host.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "config/targets.h"

struct cliOptions {
  std::optional<std::chrono::nanoseconds> duration;  // none: the setting's
  bool noASN = false;
  bool noNames = false;  // -n: no reverse lookups of the hops' names
  bool names = false;    // --names: a Name column in the text table
  bool json = false;
  bool send = false;
  bool help = false;
  bool version = false;
  std::optional<addressChoice> family;  // -4, -6 or -46; none: the setting's
  std::string host;
  std::string error;  // empty when the line is usable
};

inline constexpr const char* kCliUsage =
    "usage: velqor-diag [-4 | -6 | -46] [-n] [--duration 5m] [--no-asn] [--names] [--json] [--send] HOST";

// What -h and --help print: the usage, every option, the settings read and the exit statuses; lines
// end in "\n".
std::string cliHelp();
// What --version prints, without a line end: "velqor-diag 1.7.3".
std::string cliVersion();

// Arguments after the program's name. "--duration 90s" and "--duration=90s" both work; "--" ends
// the options.
cliOptions parseCliArgs(const std::vector<std::string>& args);
