/*
 * Turns the command line into a collectOptions and acts on none of it. parseCollectArgs first
 * walks the arguments, storing option values and setting plain words aside, then reads those words
 * as a command, a verb and, for add and remove, a NAME. Options may therefore stand before,
 * between or after the words. A problem is reported as text in o.error; the other members may then
 * be half filled, so a caller has to look there first.
 */
#include "collect/collect_args.h"

#include <charconv>

#include "base/text.h"
#include "base/version.h"

namespace {

// Writes host and port only once the whole value has passed, so a refused one leaves them as they
// were.
bool setListen(collectOptions& o, const std::string& v) {
  // "127.0.0.1:8480", "[::1]:8480"
  const size_t colon = v.rfind(':');
  // Split at the last colon, as an IPv6 address has its own: "[::1]:8480" gives "[::1]" and
  // "8480".
  std::string host = colon == std::string::npos ? "" : v.substr(0, colon);
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  int port = -1;
  const std::string p = colon == std::string::npos ? "" : v.substr(colon + 1);
  // from_chars stops at the first character that is no digit, so r.ptr must have reached the end;
  // otherwise "8480x" would pass as 8480. Port 0 is accepted.
  const auto r = std::from_chars(p.data(), p.data() + p.size(), port);
  if (host.empty() || p.empty() || r.ec != std::errc() || r.ptr != p.data() + p.size() || port < 0 || port > 65535) {
    o.error = "--listen wants ADDR:PORT, such as 127.0.0.1:8480, not " + text::quote(v);
    return false;
  }
  o.host = host;
  o.port = port;
  return true;
}

// A limit per hour: 0 (none) to a billion.
bool setLimit(collectOptions& o, const std::string& option, const std::string& v, int64_t& limit) {
  int64_t n = -1;
  const auto r = std::from_chars(v.data(), v.data() + v.size(), n);
  if (v.empty() || r.ec != std::errc() || r.ptr != v.data() + v.size() || n < 0 || n > 1000000000) {
    o.error = option + " wants a number per hour (0 for no limit), not " + text::quote(v);
    return false;
  }
  limit = n;
  return true;
}

bool validName(const std::string& n) {
  // The test for empty comes first because front() needs a character. printable changes a name
  // that holds hidden characters or broken UTF-8, so the comparison refuses it. A colon is kept
  // for separating KEY from HASH in enrolled names.
  return !n.empty() && n.size() <= 64 && text::printable(n) == n && n.find(':') == std::string::npos &&
         n.front() != '-';
}

// A token an enrollment key made: "KEY:" and the first 16 hexadecimal digits of the token's SHA-256.
bool enrolledName(const std::string& n) {
  const size_t colon = n.find(':');
  // For "office:0123456789abcdef" the colon is at 6 and the size is 23, so 23 - 6 - 1 = 16 digits.
  // Capital letters and a second colon fail the last test.
  return colon != std::string::npos && validName(n.substr(0, colon)) && n.size() - colon - 1 == 16 &&
         n.find_first_not_of("0123456789abcdef", colon + 1) == std::string::npos;
}

// The flags of one command are an error with any other.
collectOptions withFlags(collectOptions o) {
  // Called once the command is known, since a flag may stand before it. With both flags misplaced
  // the second message replaces the first.
  if (o.all && o.command != collectCommand::tokenList) o.error = "--all goes with token list";
  if (o.tokens && o.command != collectCommand::enrollKeyRemove) o.error = "--tokens goes with enroll-key remove";
  return o;
}

}  // namespace

std::string collectHelp() {
  // The defaults in this text are typed out, not read from collectOptions, so a change to one
  // there has to be repeated here.
  return std::string(kCollectUsage) +
         "\n\n"
         "Keeps the reports velqor-diag and the window program post, and shows where packet loss begins\n"
         "across customers: a page for support staff and a JSON API.\n\n"
         "  --db FILE|URL       an SQLite file (default reports.db), or postgresql://... for PostgreSQL\n"
         "  --listen ADDR:PORT  where to serve (default 127.0.0.1:8480)\n"
         "  --tls-cert FILE     serve HTTPS with this certificate chain (PEM) ...\n"
         "  --tls-key FILE      ... and this private key (PEM)\n"
         "  --reports-per-token N     reports one enrolled reporter token may send in an hour (default 120;\n"
         "                            one made by hand is not limited)\n"
         "  --enrolls-per-address N   enrollments in an hour from one address, of IPv6 one /48 (default 10)\n"
         "  --enrolls-per-key N       enrollments in an hour with one enrollment key (default 5000)\n"
         "                            0: no limit. Each collector counts in its own memory.\n"
         "  --trust-proxy ADDR  a reverse proxy in front (repeatable): a request from ADDR comes from the\n"
         "                      right-most address of its X-Forwarded-For, and over HTTPS when its\n"
         "                      X-Forwarded-Proto says https\n\n"
         "  token add NAME      make a reporter token for the programs' reports; it is printed once\n"
         "  viewer add NAME     make a viewer (user NAME, the printed token as its password)\n"
         "  enroll-key add NAME make an enrollment key for the programs: each installation exchanges it\n"
         "                      for a reporter token of its own (POST /v1/enroll); it is printed once\n"
         "  token|viewer list   the names and when they were made\n"
         "  token|viewer remove NAME\n"
         "  enroll-key list|remove [NAME]   the same; the list counts the tokens each key made\n"
         "  token list --all    also the tokens the enrollment keys made, named KEY:HASH (HASH: the first 16\n"
         "                      hexadecimal digits of the token's SHA-256), which token remove takes\n"
         "  enroll-key remove NAME --tokens   also the tokens the key made (or a key of that name removed\n"
         "                      before): they stop reporting\n\n"
         "Exit status: 0 done, 1 the database or the network failed, 2 bad usage.\n";
}

std::string collectVersion() {
  return std::string("velqor-collect ") + appVersion;
}

// args must not hold the program's name, which would be taken for the first command word.
collectOptions parseCollectArgs(const std::vector<std::string>& args) {
  collectOptions o;
  std::vector<std::string> words;
  for (size_t i = 0; i < args.size(); i++) {
    std::string a = args[i];
    if (a == "-h" || a == "--help") {
      o.help = true;
      continue;
    }
    if (a == "--version") {
      o.version = true;
      continue;
    }
    if (a == "--all" || a == "--tokens") {
      (a == "--all" ? o.all : o.tokens) = true;
      continue;
    }
    // An argument with a single dash lands among the words too, and then fails the checks on
    // command, verb or NAME.
    if (!text::startsWith(a, "--")) {
      words.push_back(a);
      continue;
    }
    std::string value;
    // The first equals sign ends the option's name, so a value may contain more of them:
    // --db=a=b.db gives a=b.db.
    if (const size_t eq = a.find('='); eq != std::string::npos) {
      value = a.substr(eq + 1);
      a = a.substr(0, eq);
    } else if (a == "--db" || a == "--listen" || a == "--tls-cert" || a == "--tls-key" || a == "--reports-per-token" ||
               a == "--enrolls-per-address" || a == "--enrolls-per-key" || a == "--trust-proxy") {
      if (i + 1 >= args.size()) {
        o.error = a + " needs a value";
        return o;
      }
      value = args[++i];
    }
    if (a == "--db") {
      o.db = value;
    } else if (a == "--listen") {
      if (!setListen(o, value)) return o;
    } else if (a == "--tls-cert") {
      o.tlsCert = value;
    } else if (a == "--tls-key") {
      o.tlsKey = value;
    } else if (a == "--reports-per-token") {
      if (!setLimit(o, a, value, o.limits.reportsPerToken)) return o;
    } else if (a == "--enrolls-per-address") {
      if (!setLimit(o, a, value, o.limits.enrollsPerAddress)) return o;
    } else if (a == "--enrolls-per-key") {
      if (!setLimit(o, a, value, o.limits.enrollsPerKey)) return o;
    } else if (a == "--trust-proxy") {
      const auto proxy = ipaddr::parse(value);
      // An empty value is let through to the common check at the end of the loop, which reports it
      // as missing.
      if (!proxy && !value.empty()) {
        o.error = "--trust-proxy wants an IP address, such as 10.0.0.5, not " + text::quote(value);
        return o;
      }
      // Each use adds an address, while a repeated --db or --listen replaces the earlier value.
      if (proxy) o.trustedProxies.push_back(*proxy);
    } else {
      o.error = "unknown option " + text::quote(a);
      return o;
    }
    // Catches "--db=" and an empty argument alike; setListen and setLimit have refused an empty
    // value before this point.
    if (value.empty()) {
      o.error = a + " needs a value";
      return o;
    }
  }
  // Comes before the checks on commands, so --help works next to an incomplete one.
  if (o.help || o.version) return o;
  if (o.tlsCert.empty() != o.tlsKey.empty()) {
    o.error = "--tls-cert and --tls-key go together";
    return o;
  }
  if (words.empty()) return withFlags(o);
  const bool token = words[0] == "token", key = words[0] == "enroll-key";
  if ((!token && !key && words[0] != "viewer") || words.size() < 2) {
    o.error = "unknown command " + text::quote(words[0]) + "; the commands are token, viewer and enroll-key";
    return o;
  }
  const std::string& verb = words[1];
  const bool named = verb == "add" || verb == "remove";
  // This also guarantees that words[2] exists when the name is read below.
  if (named && words.size() != 3) {
    o.error = words[0] + " " + verb + " needs one NAME";
    return o;
  }
  if (verb == "list" && words.size() != 2) {
    o.error = words[0] + " list takes no NAME";
    return o;
  }
  if (verb == "add")
    o.command = token ? collectCommand::tokenAdd : key ? collectCommand::enrollKeyAdd : collectCommand::viewerAdd;
  else if (verb == "list")
    o.command = token ? collectCommand::tokenList : key ? collectCommand::enrollKeyList : collectCommand::viewerList;
  else if (verb == "remove")
    o.command = token ? collectCommand::tokenRemove
                : key ? collectCommand::enrollKeyRemove
                      : collectCommand::viewerRemove;
  else {
    o.error = "unknown " + words[0] + " command " + text::quote(verb) + "; it is add, list or remove";
    return o;
  }
  if (named) {
    o.name = words[2];
    // Only token remove takes a colon: it marks a token made with an enrollment key. For token add
    // the same name goes to validName and is refused.
    if (o.command == collectCommand::tokenRemove && o.name.find(':') != std::string::npos) {
      if (!enrolledName(o.name)) {
        o.error = "an enrolled token's NAME is KEY:HASH, HASH 16 hexadecimal digits, not " + text::quote(o.name);
        return o;
      }
    } else if (!validName(o.name)) {
      o.error = "a NAME is 1 to 64 visible characters without a colon, not " + text::quote(o.name);
      return o;
    }
  }
  return withFlags(o);
}
