#include "base/text.h"
#include "platform/env.h"
#include "platform/state_home.h"

namespace platform {

pathResult userStateHome() {
  // The XDG base directory rules: a relative value is to be ignored.
  if (auto xdg = getEnv("XDG_STATE_HOME"); xdg && xdg->starts_with("/")) return {*xdg, ""};
  auto home = getEnv("HOME");
  if (!home || !home->starts_with("/"))
    return {"", "no folder for this user's state: neither XDG_STATE_HOME nor HOME is set"};
  return {joinPath(joinPath(*home, ".local"), "state"), ""};
}

std::string programFolderName(const std::string& name) {
  return text::asciiLower(name);
}

}  // namespace platform
