#include <windows.h>

#include <initializer_list>

#include "platform/safe_dlls.h"

namespace platform {

// The DLLs the program uses that are not among the system's KnownDLLs are linked to load on first
// use, and are loaded here from System32 at once: Wine looks for a DLL's own imports (winhttp's
// bcrypt) beside the program first, and a module already loaded is what every later import of that
// name gets.
void useSystemDllsOnly() {
  // Resolved by name: Windows 7 has it only with an update.
  using setDirsFn = BOOL(WINAPI*)(DWORD);
  if (auto set = reinterpret_cast<setDirsFn>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"))))
    set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  for (const wchar_t* dll : {L"bcrypt.dll", L"dnsapi.dll", L"winhttp.dll", L"comctl32.dll", L"iphlpapi.dll"})
    LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

}  // namespace platform
