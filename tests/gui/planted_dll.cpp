// A DLL planted beside the program under a system DLL's name: when anything loads it, it leaves a
// marker file beside itself named after the name it was loaded as ("planted-iphlpapi.dll.txt").
#include <windows.h>

#include <string>

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return TRUE;
  std::wstring full(path, n);
  size_t slash = full.find_last_of(L"\\/");
  std::wstring marker = full.substr(0, slash + 1) + L"planted-" + full.substr(slash + 1) + L".txt";
  HANDLE h = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  return TRUE;
}
