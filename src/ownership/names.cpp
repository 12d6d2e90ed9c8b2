/*
 * Turns reverse DNS answers into hop names. nameHops asks the cache for each address, and a first
 * ask starts the lookup, by default nameLookup, whose answer passes through ptrName and
 * isHostName. Until a name is found the row's name is empty, so nameHops has to be called again to
 * pick up late answers.
 */
#include "ownership/names.h"

#include <algorithm>

#include "base/task.h"
#include "platform/dns.h"

namespace {

bool letterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

bool isHostName(std::string_view s) {
  if (!s.empty() && s.back() == '.') s.remove_suffix(1);
  if (s.empty() || s.size() > 253) return false;
  bool lastAllDigits = true;
  // Runs to start == size() so that an empty last label is seen: "a.." loses one dot above, and
  // the empty label after the other refuses it.
  for (size_t start = 0; start <= s.size();) {
    const size_t end = std::min(s.find('.', start), s.size());
    const std::string_view label = s.substr(start, end - start);
    if (label.empty() || label.size() > 63 || !letterOrDigit(label.front()) || !letterOrDigit(label.back()))
      return false;
    // Reset for each label, so only the last one decides: "10.example" passes, "host.10" does not.
    lastAllDigits = true;
    for (char c : label) {
      if (!letterOrDigit(c) && c != '-') return false;
      if (c < '0' || c > '9') lastAllDigits = false;
    }
    start = end + 1;
  }
  // A name whose last label is a number would read as an address: 8.8.8.8 says nothing of its own.
  return !lastAllDigits;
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
  // The address is captured by value because a query past the limit may still be running after
  // this returns.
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
