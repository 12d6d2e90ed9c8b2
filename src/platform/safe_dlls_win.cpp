#include "platform/safe_dlls_win.h"

#include <windows.h>
// After windows.h, which it builds on.
#include <delayimp.h>

#include "platform/utf16.h"

namespace platform {

namespace {

// Where the delay-load helper would load a DLL by its bare name, it gets the module loaded from the
// system folder instead. Should that fail too, the helper is pointed at the full path, so that its
// own attempt fails rather than search the program's folder.
FARPROC WINAPI loadDelayed(unsigned notification, PDelayLoadInfo info) {
  if (notification != dliNotePreLoadLibrary || !info || !info->szDll) return nullptr;
  if (void* h = loadSystemDll(systemDllLoader(), info->szDll)) return reinterpret_cast<FARPROC>(h);
  static thread_local std::string path;
  path = systemDllPath(systemDllLoader().systemFolder(), info->szDll);
  info->szDll = path.empty() ? "\\\\?\\no-system-folder" : path.c_str();
  return nullptr;
}

}  // namespace

const dllLoaderOps& systemDllLoader() {
  static const dllLoaderOps* ops = new dllLoaderOps{
      [] {
        // Resolved by name: Windows 7 has it only with an update.
        using setDirsFn = BOOL(WINAPI*)(DWORD);
        auto set = reinterpret_cast<setDirsFn>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories")));
        if (set) set(LOAD_LIBRARY_SEARCH_SYSTEM32);
      },
      [](const std::string& name) -> void* {
        return LoadLibraryExW(toWide(name).c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
      },
      []() -> std::string {
        wchar_t dir[MAX_PATH];
        const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
        return n == 0 || n >= MAX_PATH ? std::string() : toUtf8(std::wstring_view(dir, n));
      },
      [](const std::string& path) -> void* { return LoadLibraryW(toWide(path).c_str()); },
  };
  return *ops;
}

// The guarded DLLs are loaded from the system folder at once: Wine looks for a DLL's own imports
// (winhttp's bcrypt) beside the program first, and a module already loaded is what every later
// import of that name gets.
void useSystemDllsOnly() {
  __pfnDliNotifyHook2 = loadDelayed;
  guardDlls(systemDllLoader());
}

}  // namespace platform
