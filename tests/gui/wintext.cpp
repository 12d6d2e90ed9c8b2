// Reads the program's windows from outside, as the GUI tests need: every control of the main window
// with its class, id, enabled state, place on the screen and text, the window's client area, and the
// text of every cell of its grid; the assessment window's text; a message box's text.
// Prints UTF-8, one control (or cell) a line, with CR and LF written as \r and \n.
// `wintext --watch PREFIX MS` instead polls the main window every 10 ms and prints the first control
// text that starts with PREFIX (exit 0), or nothing after MS milliseconds (exit 1): a text that
// shows only briefly is still caught, which one read per process start could miss.
// `wintext --answers MS` measures how long the main window's thread takes to answer, for MS ms.
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "platform/utf16.h"

namespace {

std::string out;

std::string escaped(const std::wstring& w) {
  std::string s = platform::toUtf8(w), r;
  for (char c : s) {
    if (c == '\r')
      r += "\\r";
    else if (c == '\n')
      r += "\\n";
    else if (c == '\t')
      r += "\\t";
    else
      r += c;
  }
  return r;
}

std::wstring textOf(HWND h) {
  // WM_GETTEXT works across processes; GetWindowText does not read other processes' controls.
  // A hung window must not hang the reader: give up after two seconds and say so. The text may
  // change between asking its length and reading it (a longer one would come cut): read again until
  // the length before and after agree.
  std::wstring buf;
  for (int attempt = 0; attempt < 10; attempt++) {
    DWORD_PTR n = 0, got = 0, after = 0;
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &n)) return L"<no answer>";
    buf.assign(static_cast<size_t>(n) + 1, L'\0');
    if (!SendMessageTimeoutW(h, WM_GETTEXT, static_cast<WPARAM>(n + 1), reinterpret_cast<LPARAM>(buf.data()),
                             SMTO_ABORTIFHUNG, 2000, &got))
      return L"<no answer>";
    buf.resize(static_cast<size_t>(got));
    if (!SendMessageTimeoutW(h, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 2000, &after)) return L"<no answer>";
    if (after == n && got == n) break;
  }
  return buf;
}

std::wstring classOf(HWND h) {
  wchar_t cls[128] = {};
  GetClassNameW(h, cls, 127);
  return cls;
}

// "left,top,width,height" of the window on the screen.
std::string rectText(HWND h) {
  RECT r{};
  GetWindowRect(h, &r);
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right - r.left) + "," +
         std::to_string(r.bottom - r.top);
}

// "cell\tROW\tCOLUMN\tTEXT" for every cell of a list view in another process. The item structure
// holds a pointer, so it and the text buffer live in that process's memory for the call.
void cells(HWND list) {
  DWORD pid = 0;
  GetWindowThreadProcessId(list, &pid);
  HANDLE proc = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
  if (!proc) return;
  constexpr int kChars = 512;
  auto* remote = static_cast<char*>(VirtualAllocEx(proc, nullptr, sizeof(LVITEMW) + kChars * sizeof(wchar_t),
                                                   MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  DWORD_PTR rows = 0, columns = 0;
  HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
  if (remote && SendMessageTimeoutW(list, LVM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &rows) && header &&
      SendMessageTimeoutW(header, HDM_GETITEMCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &columns)) {
    for (DWORD_PTR r = 0; r < rows; r++) {
      // "row\tROW\tleft,top,width,height": where the row is on the screen, for a click on it.
      RECT bounds{LVIR_BOUNDS, 0, 0, 0};
      DWORD_PTR done = 0;
      if (WriteProcessMemory(proc, remote, &bounds, sizeof bounds, nullptr) &&
          SendMessageTimeoutW(list, LVM_GETITEMRECT, r, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 2000,
                              &done) &&
          done && ReadProcessMemory(proc, remote, &bounds, sizeof bounds, nullptr)) {
        MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&bounds), 2);
        out += "row\t" + std::to_string(r) + "\t" + std::to_string(bounds.left) + "," + std::to_string(bounds.top) +
               "," + std::to_string(bounds.right - bounds.left) + "," + std::to_string(bounds.bottom - bounds.top) +
               "\n";
      }
      for (DWORD_PTR c = 0; c < columns; c++) {
        LVITEMW it{};
        it.mask = LVIF_TEXT;
        it.iSubItem = static_cast<int>(c);
        it.pszText = reinterpret_cast<wchar_t*>(remote + sizeof(LVITEMW));
        it.cchTextMax = kChars;
        wchar_t text[kChars] = {};
        DWORD_PTR got = 0;
        if (WriteProcessMemory(proc, remote, &it, sizeof it, nullptr) &&
            SendMessageTimeoutW(list, LVM_GETITEMTEXTW, r, reinterpret_cast<LPARAM>(remote), SMTO_ABORTIFHUNG, 2000,
                                &got))
          ReadProcessMemory(proc, remote + sizeof(LVITEMW), text, sizeof text - sizeof(wchar_t), nullptr);
        out += "cell\t" + std::to_string(r) + "\t" + std::to_string(c) + "\t" + escaped(text) + "\n";
      }
    }
  }
  if (remote) VirtualFreeEx(proc, remote, 0, MEM_RELEASE);
  CloseHandle(proc);
}

BOOL CALLBACK child(HWND h, LPARAM) {
  out += escaped(classOf(h)) + "\t" + std::to_string(GetDlgCtrlID(h)) + "\t" + (IsWindowEnabled(h) ? "1" : "0") + "\t" +
         rectText(h) + "\t" + escaped(textOf(h)) + "\n";
  if (classOf(h) == L"SysListView32") cells(h);
  return TRUE;
}

// "client\tleft,top,width,height": the client area's origin on the screen and its size.
std::string clientText(HWND h) {
  RECT r{};
  GetClientRect(h, &r);
  POINT origin{0, 0};
  ClientToScreen(h, &origin);
  return "client\t" + std::to_string(origin.x) + "," + std::to_string(origin.y) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + "\n";
}

void top(HWND h) {
  out += "window\t" + escaped(classOf(h)) + "\t" + rectText(h) + "\t" + escaped(textOf(h)) + "\n";
  out += clientText(h);
  EnumChildWindows(h, child, 0);
}

BOOL CALLBACK topLevel(HWND h, LPARAM) {
  std::wstring cls = classOf(h);
  if ((cls == L"ZELKMonitorWindow" || cls == L"ZELKAssessWindow" || cls == L"ZELKTimelineWindow" || cls == L"#32770") &&
      IsWindowVisible(h))
    top(h);
  return TRUE;
}

BOOL CALLBACK findMain(HWND h, LPARAM found) {
  if (classOf(h) != L"ZELKMonitorWindow") return TRUE;
  *reinterpret_cast<HWND*>(found) = h;
  return FALSE;
}

struct watchState {
  std::string prefix, hit;
};

BOOL CALLBACK watchChild(HWND h, LPARAM state) {
  auto* w = reinterpret_cast<watchState*>(state);
  std::string t = escaped(textOf(h));
  if (t.compare(0, w->prefix.size(), w->prefix) != 0) return TRUE;
  w->hit = t;
  return FALSE;
}

// How fast the main window's thread answers: a message to it every 20 ms for MS milliseconds, each
// given up after two seconds. Prints "answers N slowest MS": what a click waits for at most.
int answers(long ms) {
  HWND main = nullptr;
  EnumWindows(findMain, reinterpret_cast<LPARAM>(&main));
  if (!main) return 1;
  ULONGLONG slowest = 0;
  int n = 0;
  for (ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms); GetTickCount64() < end; Sleep(20), n++) {
    const ULONGLONG sent = GetTickCount64();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(main, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result)) slowest = 2000;
    const ULONGLONG took = GetTickCount64() - sent;
    if (took > slowest) slowest = took;
  }
  out = "answers " + std::to_string(n) + " slowest " + std::to_string(slowest) + "\n";
  return 0;
}

int watch(const char* prefix, long ms) {
  watchState w{prefix, ""};
  for (ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms); GetTickCount64() < end; Sleep(10)) {
    HWND main = nullptr;
    EnumWindows(findMain, reinterpret_cast<LPARAM>(&main));
    if (main) EnumChildWindows(main, watchChild, reinterpret_cast<LPARAM>(&w));
    if (!w.hit.empty()) {
      out = w.hit + "\n";
      return 0;
    }
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  int rc = 0;
  if (argc == 4 && std::string(argv[1]) == "--watch")
    rc = watch(argv[2], std::atol(argv[3]));
  else if (argc == 3 && std::string(argv[1]) == "--answers")
    rc = answers(std::atol(argv[2]));
  else
    EnumWindows(topLevel, 0);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  return rc;
}
