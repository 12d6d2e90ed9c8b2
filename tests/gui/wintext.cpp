// Reads the program's windows from outside, as the GUI tests need: every control of the main window
// with its class, id, enabled state, place on the screen and text, the window's client area, and the
// text of every cell of its grid; the assessment window's text; a message box's text.
// Prints UTF-8, one control (or cell) a line, with CR and LF written as \r and \n.
// `wintext --watch PREFIX MS` instead polls the main window every 10 ms and prints the first control
// text that starts with PREFIX (exit 0), or nothing after MS milliseconds (exit 1): a text that
// shows only briefly is still caught, which one read per process start could miss.
// `wintext --answers MS` measures how long the main window's thread takes to answer, for MS ms.
// `wintext --grid` prints the main window's grid as its reader sees it (see grid()).
#include <windows.h>
#include <commctrl.h>

#include <cstdlib>
#include <optional>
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

BOOL CALLBACK findMain(HWND h, LPARAM found) {
  if (classOf(h) != L"ZELKMonitorWindow") return TRUE;
  *reinterpret_cast<HWND*>(found) = h;
  return FALSE;
}

// Room for a list-view record and a text of kChars units after it.
constexpr int kChars = 512;
constexpr size_t kTextAt = 256;
constexpr size_t kBlock = kTextAt + kChars * sizeof(wchar_t);

// A block of memory in another process for the messages that pass pointers, freed with it.
class remoteBlock {
 public:
  remoteBlock(HWND of, size_t bytes) {
    DWORD pid = 0;
    GetWindowThreadProcessId(of, &pid);
    proc_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (proc_)
      at_ = static_cast<char*>(VirtualAllocEx(proc_, nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  }
  ~remoteBlock() {
    if (at_) VirtualFreeEx(proc_, at_, 0, MEM_RELEASE);
    if (proc_) CloseHandle(proc_);
  }
  remoteBlock(const remoteBlock&) = delete;
  remoteBlock& operator=(const remoteBlock&) = delete;
  char* at() const { return at_; }
  LPARAM address() const { return reinterpret_cast<LPARAM>(at_); }
  bool put(size_t offset, const void* data, size_t bytes) const {
    return at_ && WriteProcessMemory(proc_, at_ + offset, data, bytes, nullptr);
  }
  bool get(size_t offset, void* data, size_t bytes) const {
    return at_ && ReadProcessMemory(proc_, at_ + offset, data, bytes, nullptr);
  }

 private:
  HANDLE proc_ = nullptr;
  char* at_ = nullptr;
};

// A message to a window of another process: its answer, none when there is none within two seconds.
std::optional<LRESULT> answerTo(HWND h, UINT msg, WPARAM w, LPARAM l) {
  DWORD_PTR result = 0;
  if (!SendMessageTimeoutW(h, msg, w, l, SMTO_ABORTIFHUNG, 2000, &result)) return std::nullopt;
  return static_cast<LRESULT>(result);
}
// The same, 0 for no answer.
LRESULT ask(HWND h, UINT msg, WPARAM w, LPARAM l) {
  return answerTo(h, msg, w, l).value_or(0);
}

// A text's width in the list view's font, as the list view measures it (0 for the empty text).
int stringWidth(HWND list, const remoteBlock& mem, const std::wstring& text) {
  if (text.empty() || !mem.put(0, text.c_str(), (text.size() + 1) * sizeof(wchar_t))) return 0;
  return static_cast<int>(ask(list, LVM_GETSTRINGWIDTHW, 0, mem.address()));
}

// A list view cell's text, or a column's caption for row -1.
std::wstring listText(HWND list, const remoteBlock& mem, int row, int column) {
  wchar_t text[kChars] = {};
  auto* remoteText = reinterpret_cast<wchar_t*>(mem.at() + kTextAt);
  bool asked = false;
  if (row < 0) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT;
    c.pszText = remoteText;
    c.cchTextMax = kChars;
    asked = mem.put(0, &c, sizeof c) && ask(list, LVM_GETCOLUMNW, static_cast<WPARAM>(column), mem.address());
  } else {
    LVITEMW it{};
    it.mask = LVIF_TEXT;
    it.iSubItem = column;
    it.pszText = remoteText;
    it.cchTextMax = kChars;
    asked = mem.put(0, &it, sizeof it) && answerTo(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), mem.address());
  }
  if (asked) mem.get(kTextAt, text, sizeof text - sizeof(wchar_t));
  return text;
}

// The main window's grid: "grid\tWIDTH\tHSCROLL\tVSCROLL\tBAR" (the width of its client area, whether a
// horizontal and a vertical scroll bar show, and how wide a vertical one is at the grid's DPI), then
// "column\tINDEX\tWIDTH\tTEXT_WIDTH\tCAPTION" per column and "cell\tROW\tCOLUMN\tTEXT_WIDTH\tTEXT" per
// cell, each text width as the list view measures the text in its own font (LVM_GETSTRINGWIDTHW).
int grid() {
  HWND main = nullptr;
  EnumWindows(findMain, reinterpret_cast<LPARAM>(&main));
  HWND list = main ? FindWindowExW(main, nullptr, L"SysListView32", nullptr) : nullptr;
  if (!list) return 1;
  remoteBlock mem(list, kBlock);
  if (!mem.at()) return 1;
  RECT client{};
  GetClientRect(list, &client);
  const LONG style = GetWindowLongW(list, GWL_STYLE);
  // The grid's DPI, as the program is per-monitor aware; Windows 10 1607 and later, as Wine has it.
  using forWindowFn = UINT(WINAPI*)(HWND);
  using metricFn = int(WINAPI*)(int, UINT);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  const auto forWindow =
      reinterpret_cast<forWindowFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
  const auto metric =
      reinterpret_cast<metricFn>(reinterpret_cast<void*>(GetProcAddress(user32, "GetSystemMetricsForDpi")));
  const int bar = forWindow && metric ? metric(SM_CXVSCROLL, forWindow(list)) : GetSystemMetrics(SM_CXVSCROLL);
  out = "grid\t" + std::to_string(client.right) + "\t" + ((style & WS_HSCROLL) ? "1" : "0") + "\t" +
        ((style & WS_VSCROLL) ? "1" : "0") + "\t" + std::to_string(bar) + "\n";
  HWND header = reinterpret_cast<HWND>(ask(list, LVM_GETHEADER, 0, 0));
  const auto columns = static_cast<int>(header ? ask(header, HDM_GETITEMCOUNT, 0, 0) : 0);
  for (int c = 0; c < columns; c++) {
    const std::wstring caption = listText(list, mem, -1, c);
    out += "column\t" + std::to_string(c) + "\t" +
           std::to_string(ask(list, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(c), 0)) + "\t" +
           std::to_string(stringWidth(list, mem, caption)) + "\t" + escaped(caption) + "\n";
  }
  const auto rows = static_cast<int>(ask(list, LVM_GETITEMCOUNT, 0, 0));
  for (int r = 0; r < rows; r++) {
    for (int c = 0; c < columns; c++) {
      const std::wstring text = listText(list, mem, r, c);
      out += "cell\t" + std::to_string(r) + "\t" + std::to_string(c) + "\t" +
             std::to_string(stringWidth(list, mem, text)) + "\t" + escaped(text) + "\n";
    }
  }
  return 0;
}

// "cell\tROW\tCOLUMN\tTEXT" for every cell of a list view in another process, after
// "row\tROW\tleft,top,width,height": where the row is on the screen, for a click on it.
void cells(HWND list) {
  remoteBlock mem(list, kBlock);
  HWND header = reinterpret_cast<HWND>(ask(list, LVM_GETHEADER, 0, 0));
  if (!mem.at() || !header) return;
  const auto rows = static_cast<int>(ask(list, LVM_GETITEMCOUNT, 0, 0));
  const auto columns = static_cast<int>(ask(header, HDM_GETITEMCOUNT, 0, 0));
  for (int r = 0; r < rows; r++) {
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    if (mem.put(0, &bounds, sizeof bounds) && ask(list, LVM_GETITEMRECT, static_cast<WPARAM>(r), mem.address()) &&
        mem.get(0, &bounds, sizeof bounds)) {
      MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&bounds), 2);
      out += "row\t" + std::to_string(r) + "\t" + std::to_string(bounds.left) + "," + std::to_string(bounds.top) + "," +
             std::to_string(bounds.right - bounds.left) + "," + std::to_string(bounds.bottom - bounds.top) + "\n";
    }
    for (int c = 0; c < columns; c++)
      out += "cell\t" + std::to_string(r) + "\t" + std::to_string(c) + "\t" + escaped(listText(list, mem, r, c)) + "\n";
  }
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
  else if (argc == 2 && std::string(argv[1]) == "--grid")
    rc = grid();
  else
    EnumWindows(topLevel, 0);
  DWORD written = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), out.data(), static_cast<DWORD>(out.size()), &written, nullptr);
  return rc;
}
