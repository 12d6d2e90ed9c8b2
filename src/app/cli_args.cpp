#include "app/cli_args.h"

#include "base/text.h"
#include "config/duration.h"

namespace {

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
    if (!optionsEnd && a.size() > 1 && a[0] == '-') {
      if (a == "--") {
        optionsEnd = true;
      } else if (a == "--no-asn") {
        o.noASN = true;
      } else if (a == "--json") {
        o.json = true;
      } else if (a == "--send") {
        o.send = true;
      } else if (a == "--help" || a == "-h") {
        o.help = true;
      } else if (a == "--duration") {
        if (i + 1 >= args.size()) {
          o.error = "--duration needs a value, such as 5m";
          return o;
        }
        if (!setDuration(o, args[++i])) return o;
      } else if (text::startsWith(a, "--duration=")) {
        if (!setDuration(o, a.substr(11))) return o;
      } else {
        o.error = "unknown option " + text::quote(a);
        return o;
      }
      continue;
    }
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
  if (!o.help && o.host.empty()) o.error = "no host given";
  return o;
}
