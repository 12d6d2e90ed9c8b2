#include "ownership/names.h"

#include "base/task.h"
#include "platform/dns.h"

bool isHostName(std::string_view s) {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  if (s.empty() || s.size() > 253) return false;
  size_t label = 0;
  for (char c : s) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    if (!allowed || ++label > 63) return false;
  }
  return label > 0;
}

std::string ptrName(const txtAnswer& answer) {
  if (!answer.error.empty()) return "";
  for (std::string name : answer.texts) {
    if (!isHostName(name)) continue;
    if (name.back() == '.') name.pop_back();
    return name;
  }
  return "";
}

std::string nameLookup(const ipAddr& a) {
  return ptrName(lookupWithin([a](const std::string&) { return platform::addressNames(a); }, ipaddr::reverseName(a),
                              kTxtTimeLimit));
}

hopNames::hopNames()
    : hopNames([](const ipAddr& a) { return nameLookup(a); },
               [](std::function<void()> task) { startDetached(std::move(task)); }) {}

hopNames::hopNames(std::function<std::string(const ipAddr&)> lookup, taskStarter start)
    : names_(std::move(lookup), std::move(start)) {}

void hopNames::nameHops(std::vector<rowData>& rows) const {
  for (auto& r : rows) {
    r.name = r.addr ? names_.get(*r.addr).value_or("") : "";
    for (auto& responder : r.responders) responder.name = names_.get(responder.addr).value_or("");
  }
}
