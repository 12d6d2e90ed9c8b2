/*
 * Turns a verdict into its upper-case text; only home and special use the key's name, and unknown
 * leaves the switch for the final return.
 */
#include "engine/analysis_record.h"

std::string verdictText(const verdictKey& key) {
  switch (key.kind) {
    case verdictKind::healthy:
      return "HEALTHY";
    case verdictKind::client:
      return "CLIENT";
    case verdictKind::isp:
      return "ISP";
    case verdictKind::home:
    case verdictKind::special:
      return text::unicodeUpper(key.name);
    case verdictKind::transit:
      return "TRANSIT";
    case verdictKind::destination:
      return "DESTINATION";
    case verdictKind::unknown:
      break;
  }
  return "UNKNOWN";
}
