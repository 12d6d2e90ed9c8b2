// Stands in for a newly installed build in the update tests: it writes its working directory to
// "relaunched.txt" beside itself and exits. Kept free of the C++ library so the image stays small.
#ifdef _WIN32
#include <windows.h>

int main() {
  wchar_t self[MAX_PATH], cwd[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return 1;
  while (n > 0 && self[n - 1] != L'\\' && self[n - 1] != L'/') n--;
  lstrcpyW(self + n, L"relaunched.txt");
  DWORD len = GetCurrentDirectoryW(MAX_PATH, cwd);
  if (len == 0 || len >= MAX_PATH) return 1;
  char utf8[4 * MAX_PATH];
  int bytes = WideCharToMultiByte(CP_UTF8, 0, cwd, static_cast<int>(len), utf8, sizeof utf8, nullptr, nullptr);
  HANDLE h = CreateFileW(self, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 1;
  DWORD put = 0;
  WriteFile(h, utf8, static_cast<DWORD>(bytes), &put, nullptr);
  CloseHandle(h);
  return 0;
}
#else
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstring>

int main() {
  char self[PATH_MAX], cwd[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 20);
  if (n <= 0 || !getcwd(cwd, sizeof cwd)) return 1;
  while (n > 0 && self[n - 1] != '/') n--;
  std::strcpy(self + n, "relaunched.txt");
  int fd = open(self, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return 1;
  ssize_t put = write(fd, cwd, std::strlen(cwd));
  close(fd);
  return put < 0 ? 1 : 0;
}
#endif
