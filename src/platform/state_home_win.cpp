/*
 * Finds the folder for this user's state from the environment first, and asks the shell only when
 * that yields nothing.
 */
#include <windows.h>
// shlobj.h needs the types of windows.h.
#include <shlobj.h>

#include "platform/env.h"
#include "platform/state_home.h"
#include "platform/utf16.h"

namespace platform {

pathResult userStateHome() {
  if (auto local = getEnv("LOCALAPPDATA"); local && !local->empty()) return {*local, ""};
  PWSTR path = nullptr;
  const HRESULT hr = SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &path);
  pathResult r;
  if (SUCCEEDED(hr) && path)
    r.path = toUtf8(path);
  else
    r.error = "no folder for this user's state: the local application data folder is unknown";
  // Released after a failed call too, as the shell's contract asks; CoTaskMemFree accepts null.
  CoTaskMemFree(path);
  return r;
}

std::string programFolderName(const std::string& name) {
  return name;
}

}  // namespace platform
