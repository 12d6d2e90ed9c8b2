// Loads a DLL by name with the ordinary search, as a program that does not restrict it would: the
// window tests use it to show that a planted DLL would be picked up without the program's care.
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  return LoadLibraryW(argv[1]) ? 0 : 1;
}
