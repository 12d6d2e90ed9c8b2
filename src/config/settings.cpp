/*
 * Gathers the program's settings and checks them. buildConfig loads the conf files once, then
 * picks each setting through resolve: environment first, then conf file, build default and
 * fallback. The texts are turned into typed values by helpers such as familyChoice and
 * parseIdentity. A bad duration, collect URL, family or target list ends in an error text, while
 * malformed identity entries are skipped.
 */
#include "config/settings.h"

#include "base/text.h"
#include "build_defaults.h"
#include "config/duration.h"
#include "config/identity.h"
#include "platform/env.h"
#include "platform/files.h"
#include "platform/state_home.h"

namespace {

// Strips any run of either quote character from both ends; the quotes need not match or pair up.
std::string stripQuotes(const std::string& v) {
  size_t b = 0, e = v.size();
  while (b < e && (v[b] == '"' || v[b] == '\'')) b++;
  while (e > b && (v[e - 1] == '"' || v[e - 1] == '\'')) e--;
  return v.substr(b, e - b);
}

std::vector<ipNet> parsePrefixes(const std::string& s) {
  std::vector<ipNet> out;
  for (const auto& p : text::commaList(s))
    if (auto net = ipaddr::parseCIDR(p)) out.push_back(*net);
  return out;
}

}  // namespace

// Adds to `into`, so a later line or file overrides an earlier one for the same key. An empty
// value is ignored and cannot clear a key set before. A # starts a comment only at the start of a
// line; after a value it is part of the value.
void parseConfText(const std::string& content, std::map<std::string, std::string>& into) {
  for (const auto& rawLine : text::split(content, '\n')) {
    std::string line = text::trim(rawLine);
    if (line.empty() || line[0] == '#') continue;
    size_t sep = line.find_first_of("=:");
    if (sep == std::string::npos) continue;
    std::string key = text::unicodeLower(text::trim(line.substr(0, sep)));
    std::string value = stripQuotes(text::trim(line.substr(sep + 1)));
    if (!key.empty() && !value.empty()) into[key] = value;
  }
}

// A readable conf file in the working directory makes that directory the state folder. Otherwise
// the folder lies under the user's state home, and if that cannot be found the path is empty and
// the error says why.
stateFolder programStateFolder() {
  if (platform::readFile(kConfFileName)) return {".", false, ""};
  const platform::pathResult home = platform::userStateHome();
  if (!home.error.empty()) return {"", true, home.error};
  return {platform::joinPath(home.path, platform::programFolderName("Velqor")), true, ""};
}

confEntries loadConf() {
  confEntries conf;
  std::vector<std::string> candidates;
  auto exe = platform::exePath();
  // The working directory's file is read after the one beside the program, so its values win key
  // by key. If the program's path is unknown, only the working directory is tried.
  if (exe.error.empty()) candidates.push_back(platform::joinPath(platform::dirName(exe.path), kConfFileName));
  candidates.push_back(kConfFileName);
  for (const auto& path : candidates)
    if (auto content = platform::readFile(path)) parseConfText(*content, conf);
  return conf;
}

std::string resolve(const confEntries& fileConf, const std::string& envName, const std::string& key,
                    const std::string& buildDefault, const std::string& fallback) {
  // An empty environment variable counts as unset, so it cannot blank out a value from the conf
  // file or the build. An empty envName or key skips that source.
  if (!envName.empty()) {
    auto v = platform::getEnv(envName);
    if (v && !v->empty()) return *v;
  }
  if (!key.empty()) {
    auto it = fileConf.find(key);
    if (it != fileConf.end() && !it->second.empty()) return it->second;
  }
  if (!buildDefault.empty()) return buildDefault;
  return fallback;
}

bool truthy(const std::string& s) {
  std::string v = text::unicodeLower(text::trim(s));
  return v == "1" || v == "y" || v == "on" || v == "yes" || v == "true";
}

// Empty text is a valid choice and means preferV4; nullopt is kept for text that is not
// understood, which buildConfig turns into an error.
std::optional<addressChoice> familyChoice(const std::string& s) {
  const std::string v = text::trim(s);
  if (v.empty()) return addressChoice::preferV4;
  if (v == "4") return addressChoice::v4Only;
  if (v == "6") return addressChoice::v6Only;
  if (v == "both") return addressChoice::both;
  return std::nullopt;
}

identityLists parseIdentity(const std::string& homePrefixes, const std::string& homeName, const std::string& homeASNs,
                            const std::string& specialIPs, const std::string& cgnat) {
  identityLists lists;
  lists.homeNets = parsePrefixes(homePrefixes);
  if (!homeName.empty()) lists.homeName = homeName;
  for (const auto& piece : text::commaList(homeASNs)) {
    std::string p = text::unicodeUpper(piece);
    // "as64500", "AS64500" and "64500" are all stored as "64500", so lookups must use the form
    // without the prefix.
    if (text::startsWith(p, "AS")) p = p.substr(2);
    if (!p.empty()) lists.homeASNs.insert(p);
  }
  for (const auto& p : text::commaList(specialIPs)) {
    size_t eq = p.find('=');
    // An entry is address=label, split at the first =, so a label may itself contain one. For an
    // address given twice the last label wins.
    if (eq == std::string::npos || eq == 0) continue;
    std::string addr = text::trim(p.substr(0, eq));
    std::string label = text::trim(p.substr(eq + 1));
    const auto a = ipaddr::parse(addr);
    if (!a || label.empty()) continue;
    lists.specialIPs[*a] = label;
  }
  lists.cgnatNets = parsePrefixes(cgnat);
  return lists;
}

// Returns the reason a URL is refused, or empty text if it may be used. No URL at all is accepted,
// since the setting is optional; plain HTTP passes only for a loopback host.
std::string collectURLProblem(const std::string& url) {
  if (url.empty()) return "";
  const auto lower = text::asciiLower(url);
  if (lower.starts_with("https://") && url.size() > 8) return "";
  if (!lower.starts_with("http://")) return "not an HTTPS URL";
  // The host of a plain HTTP URL: up to the path, without a port.
  std::string host = lower.substr(7, lower.find_first_of("/?#", 7) - 7);
  if (host.find('@') != std::string::npos) return "plain HTTP only to this computer";
  if (host.starts_with("[")) {
    const size_t close = host.find(']');
    // After the bracket only a port may follow.
    if (close == std::string::npos || (close + 1 < host.size() && host[close + 1] != ':'))
      return "plain HTTP only to this computer";
    // Brackets come off so that the address parser sees a bare IPv6 address; "[::1]:8080" becomes
    // "::1".
    host = host.substr(1, close - 1);
  } else if (const auto colon = host.rfind(':'); colon != std::string::npos) {
    host.resize(colon);
  }
  const auto a = ipaddr::parse(host);
  const bool loopback = host == "localhost" || (a && a->v4 && a->b[0] == 127) ||
                        (a && !a->v4 && *a == *ipaddr::parse("::1"));
  return loopback ? "" : "plain HTTP only to this computer";
}

configResult buildConfig() {
  const confEntries fileConf = loadConf();
  // Hides the global function of the same name and supplies the loaded conf, hence the :: in the
  // call.
  auto resolve = [&](const char* env, const char* key, const char* buildDefault, const char* fallback) {
    return ::resolve(fileConf, env, key, buildDefault, fallback);
  };
  configResult res;
  Config& c = res.config;

  std::string targetText = resolve("ZELK_TARGET", "target", buildDefaults::target, "8.8.8.8");
  std::string durText = resolve("ZELK_DURATION", "duration", buildDefaults::duration, "5m");
  auto dur = durationText::parse(durText);
  if (!dur.error.empty()) {
    res.error = "bad duration " + text::quote(durText) + ": " + dur.error;
    // Early returns leave the config with only the fields set so far, so a caller must check
    // `error` before using it.
    return res;
  }
  c.Duration = dur.value;
  c.TGToken = resolve("TG_TOKEN", "tg_token", buildDefaults::tgToken, "");
  c.TGChat = resolve("TG_CHAT", "tg_chat", buildDefaults::tgChat, "");
  c.Site = resolve("ZELK_SITE", "site", buildDefaults::site, "");
  c.NoASN = truthy(resolve("ZELK_NO_ASN", "no_asn", buildDefaults::noASN, "false"));
  c.NoNames = truthy(resolve("ZELK_NO_NAMES", "no_names", buildDefaults::noNames, "false"));
  // Trailing slashes are removed here, so code that appends a path must add its own slash.
  c.UpdateURL = resolve("ZELK_UPDATE_URL", "update_url", buildDefaults::updateURL, "");
  while (!c.UpdateURL.empty() && c.UpdateURL.back() == '/') c.UpdateURL.pop_back();
  c.CollectURL = resolve("ZELK_COLLECT_URL", "collect_url", buildDefaults::collectURL, "");
  if (const std::string why = collectURLProblem(c.CollectURL); !why.empty()) {
    res.error = "bad collect URL " + text::quote(c.CollectURL) + ": " + why;
    return res;
  }
  c.CollectToken = resolve("ZELK_COLLECT_TOKEN", "collect_token", buildDefaults::collectToken, "");
  c.Reporter = resolve("ZELK_REPORTER", "reporter", buildDefaults::reporter, "");
  c.EnrollKey = resolve("ZELK_ENROLL_KEY", "enroll_key", buildDefaults::enrollKey, "");
  const std::string familyText = resolve("ZELK_FAMILY", "family", buildDefaults::family, "");
  const auto family = familyChoice(familyText);
  if (!family) {
    res.error = "bad family " + text::quote(familyText) + ": 4, 6, both or nothing";
    return res;
  }
  c.Family = *family;

  res.identity = parseIdentity(resolve("ZELK_HOME_PREFIXES", "home_prefixes", buildDefaults::homePrefixes, ""),
                               resolve("ZELK_HOME_NAME", "home_name", buildDefaults::homeName, ""),
                               resolve("ZELK_HOME_ASNS", "home_asns", buildDefaults::homeASNs, ""),
                               resolve("ZELK_SPECIAL_IPS", "special_ips", buildDefaults::specialIPs, ""),
                               resolve("ZELK_CGNAT", "cgnat", buildDefaults::cgnat, ""));

  // Targets are checked last; if none is valid, the config filled so far is reset to defaults, but
  // the identity lists stay in the result.
  c.Targets = targetEntries(targetText);
  if (c.Targets.empty()) {
    res.config = Config{};
    res.error = "no valid targets";
  }
  return res;
}
