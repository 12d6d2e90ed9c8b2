#include "platform/safe_dlls.h"

namespace platform {

std::string systemDllPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return "";
  return folder + (folder.back() == '\\' ? "" : "\\") + name;
}

void* loadSystemDll(const dllLoaderOps& ops, const std::string& name) {
  if (void* h = ops.loadFromSystemFolder(name)) return h;
  // Without the flag (or the DLL) the system's own search fails: the full path, or nothing.
  const std::string path = systemDllPath(ops.systemFolder(), name);
  return path.empty() ? nullptr : ops.loadByPath(path);
}

void guardDlls(const dllLoaderOps& ops) {
  ops.restrictSearch();
  for (const char* dll : kGuardedDlls) loadSystemDll(ops, dll);
}

}  // namespace platform
