/*
 * Turns the arguments into a cliOptions in one pass from left to right, and builds the help and
 * version texts. Trouble is reported through the error field, never by exiting, and the first
 * error ends the pass, so later arguments are not read. That makes order matter: answerWithoutRun
 * looks at help first, so --help before an unknown option still prints the help, while --help
 * after it goes unseen.
 */
#include "app/cli_args.h"

#include "base/text.h"
#include "base/version.h"
#include "config/duration.h"

namespace {

// Both spellings of --duration end here. False means the error is filled and the duration is left
// as it was, and the caller must return at once. Nothing here compares the value with zero;
// runCommand refuses zero or less.
bool setDuration(cliOptions& o, const std::string& value) {
  auto d = durationText::parse(value);
  if (!d.error.empty()) {
    // The same words as for a bad setting.
    o.error = "bad duration " + text::quote(value) + ": " + d.error;
    return false;
  }
  o.duration = d.value;
  return true;
}

}  // namespace

cliOptions parseCliArgs(const std::vector<std::string>& args) {
  cliOptions o;
  bool optionsEnd = false;
  for (size_t i = 0; i < args.size(); i++) {
    const std::string& a = args[i];
    // A lone "-" is too short to count as an option and is taken as the host. So is an empty
    // argument, which then fails below as an empty host.
    if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        optionsEnd = true;
      } else if (a == "--no-asn") {
        o.noASN = true;
      } else if (a == "-n") {
        o.noNames = true;
      } else if (a == "--names") {
        o.names = true;
      } else if (a == "--json") {
        o.json = true;
      } else if (a == "--send") {
        o.send = true;
      } else if (a == "--help" || a == "-h") {
        o.help = true;
      } else if (a == "--version") {
        o.version = true;
      } else if (a == "-4" || a == "-6" || a == "-46") {
        // The last family option wins: "-4 -6" probes over IPv6 only, and only -46 asks for both.
        o.family = a == "-4" ? addressChoice::v4Only : a == "-6" ? addressChoice::v6Only : addressChoice::both;
      } else if (a == "--duration") {
        if (i + 1 >= args.size()) {
          o.error = "--duration needs a value, such as 5m";
          return o;
        }
        // The increment consumes the value, so the loop does not take it for the host. The next
        // argument is used whatever it looks like: "--duration --json" tries to parse "--json" as
        // a duration.
        if (!setDuration(o, args[++i])) return o;
      } else if (text::startsWith(a, "--duration=")) {
        // 11 is the length of "--duration=", so "--duration=90s" leaves "90s".
        if (!setDuration(o, a.substr(11))) return o;
      } else {
        o.error = "unknown option " + text::quote(a);
        return o;
      }
      continue;
    }
    // A non-empty host is proof that one was already given, because a blank one returns with an
    // error below.
    if (!o.host.empty()) {
      o.error = "one host only, got " + text::quote(o.host) + " and " + text::quote(a);
      return o;
    }
    o.host = text::trim(a);
    if (o.host.empty()) {
      o.error = "the host is empty";
      return o;
    }
  }
  // Checked only after the loop, since options may also follow the host. Help and version need
  // none.
  if (!o.help && !o.version && o.host.empty()) o.error = "no host given";
  return o;
}

// The option list and exit statuses are plain text, to be kept in step by hand with parseCliArgs
// and the kExit constants.
std::string cliHelp() {
  return std::string(kCliUsage) +
         "\n"
         "Diagnoses the network path to HOST (a name, an IPv4 or an IPv6 address): probes every hop with\n"
         "ICMP echo requests of rising TTL once a second, then prints the hop table and the assessment of\n"
         "where loss or latency begins.\n"
         "\n"
         "Options:\n"
         "  -4, -6        probe over IPv4 only, or over IPv6 only (default: the family setting; when it is\n"
         "                empty, IPv4 for a name with IPv4 addresses and IPv6 otherwise)\n"
         "  -46           probe over both at once and compare them (a host with one family: that one)\n"
         "  --duration D  how long to probe: 90s, 5m, 1h30m, above zero (default: the duration setting)\n"
         "  -n            no reverse (PTR) lookups of the hops' names\n"
         "  --no-asn      no AS lookups over DNS for the owners of the hops\n"
         "  --names       a Name column in the hop table, right of the address\n"
         "  --json        one JSON document instead of the hop table and the assessment\n"
         "  --send        post the report to the Telegram chat of TG_TOKEN and TG_CHAT\n"
         "  -h, --help    this text\n"
         "  --version     the program's name and version\n"
         "  --            the next argument is the host, even when it begins with -\n"
         "\n"
         "Settings, each from the first of: the environment variable, the key in zelk-monitor.conf (beside\n"
         "the program, then in the working directory, which wins), the build's default:\n"
         "  ZELK_DURATION (duration), ZELK_NO_ASN (no_asn), ZELK_NO_NAMES (no_names), TG_TOKEN (tg_token),\n"
         "  TG_CHAT (tg_chat), ZELK_SITE (site), ZELK_HOME_PREFIXES (home_prefixes), ZELK_HOME_NAME\n"
         "  (home_name), ZELK_HOME_ASNS (home_asns), ZELK_SPECIAL_IPS (special_ips), ZELK_CGNAT (cgnat),\n"
         "  ZELK_FAMILY (family)\n"
         "The collector, from the same places: each run's report goes to ZELK_COLLECT_URL with the token\n"
         "ZELK_COLLECT_TOKEN, else with one this computer enrolls for once with ZELK_ENROLL_KEY:\n"
         "  ZELK_COLLECT_URL (collect_url), ZELK_COLLECT_TOKEN (collect_token), ZELK_ENROLL_KEY (enroll_key),\n"
         "  ZELK_REPORTER (reporter)\n"
         "\n"
         "Exit status:\n"
         "  0    the path is healthy\n"
         "  1    a problem was found\n"
         "  2    bad input or settings, or a host that cannot be resolved or probed\n"
         "  3    diagnosed, but the report was not delivered (--send, or the collector)\n"
         "  130  interrupted before the first probe was answered or lost\n";
}

std::string cliVersion() {
  return std::string("velqor-diag ") + appVersion;
}
