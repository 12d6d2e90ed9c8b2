// Libraries come from the system's own folder only, never from the program's folder (a Downloads
// folder may hold anything). Called first thing in every program.
#pragma once

#include <functional>
#include <string>

namespace platform {

void useSystemDllsOnly();

// The DLLs the program uses that are not among the system's KnownDLLs, which always come from the
// system folder: linked to load on first use (winhttp, bcrypt, dnsapi, comctl32) or loaded by name
// (iphlpapi).
inline constexpr const char* kGuardedDlls[] = {"bcrypt.dll", "dnsapi.dll", "winhttp.dll", "comctl32.dll",
                                               "iphlpapi.dll"};

// The loader's operations, so that tests can take each way away in turn.
struct dllLoaderOps {
  // SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32) for the whole process, where the system
  // has it (not Windows 7 without KB2533623); each load below holds without it.
  std::function<void()> restrictSearch;
  // LoadLibraryExW(name, LOAD_LIBRARY_SEARCH_SYSTEM32); null where the system lacks that flag.
  std::function<void*(const std::string& name)> loadFromSystemFolder;
  std::function<std::string()> systemFolder;                 // GetSystemDirectoryW; empty when it fails
  std::function<void*(const std::string& path)> loadByPath;  // LoadLibraryW of a full path
};

// A DLL from the system folder: the system's own search of it where there is one, else the DLL's full
// path there; never a bare name, which the system would look for beside the program first. Null when
// neither way loads it.
void* loadSystemDll(const dllLoaderOps& ops, const std::string& name);
// The search restricted where the system can, then every guarded DLL loaded the safe way.
void guardDlls(const dllLoaderOps& ops);
// The full path of a DLL in the system folder.
std::string systemDllPath(const std::string& folder, const std::string& name);

}  // namespace platform
