// Entry point: settings, the window classes, the main window and its controls, the display timer,
// the start-up update task, then the message loop until the main window is destroyed.
#include <windows.h>
#include <commctrl.h>

#include "app/main_window.h"
#include "base/task.h"
#include "base/version.h"
#include "platform/exit_now.h"
#include "ui/assess_window_win.h"
#include "ui/shared_state.h"
#include "ui/update_flows.h"
#include "ui/window_helpers.h"

namespace {

void fatalBox(const std::string& text) {
  MessageBoxW(nullptr, u16(text).c_str(), L"ZELK Monitor", MB_OK);
}

// Before anything can load a library: DLLs come from System32 only, never from the program's own
// folder (a Downloads folder may hold anything). The DLLs the program uses that are not among the
// system's KnownDLLs are linked to load on first use, and are loaded here from System32 at once:
// Wine looks for a DLL's own imports (winhttp's bcrypt) beside the program first, and a module
// already loaded is what every later import of that name gets.
void useSystemDllsOnly() {
  // Resolved by name: Windows 7 has it only with an update.
  using setDirsFn = BOOL(WINAPI*)(DWORD);
  if (auto set = reinterpret_cast<setDirsFn>(
          reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"))))
    set(LOAD_LIBRARY_SEARCH_SYSTEM32);
  for (const wchar_t* dll : {L"bcrypt.dll", L"dnsapi.dll", L"winhttp.dll", L"comctl32.dll", L"iphlpapi.dll"})
    LoadLibraryExW(dll, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

int run() {
  // Window handles and the message queue belong to the thread that created them: this one, the
  // process's first thread, runs every window function until the end.
  auto cfg = buildConfig();
  if (!cfg.error.empty()) {
    fatalBox("Configuration error: " + cfg.error);
    return 0;
  }
  auto& w = app();
  w.storedConfig = std::move(cfg.config);

  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_LISTVIEW_CLASSES};
  InitCommonControlsEx(&icc);
  w.hInstance = GetModuleHandleW(nullptr);
  HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  w.uiFont = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  w.staticBrush = CreateSolidBrush(RGB(255, 255, 255));
  HICON icon = nullptr;
  for (int i = 1; i <= 20 && !icon; i++) icon = LoadIconW(w.hInstance, MAKEINTRESOURCEW(i));

  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(WNDCLASSEXW);
  wc.lpfnWndProc = wndProc;
  wc.hInstance = w.hInstance;
  wc.hIcon = icon;
  wc.hCursor = arrow;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  wc.lpszClassName = kMainClass;
  wc.hIconSm = icon;
  if (!RegisterClassExW(&wc)) {
    fatalBox("RegisterClassEx failed");
    return 0;
  }
  WNDCLASSEXW assess = wc;
  assess.lpfnWndProc = assessWndProc;
  assess.lpszClassName = kAssessClass;
  RegisterClassExW(&assess);

  std::string title = std::string("Velqor Path Diagnostic Tool  v") + appVersion;
  w.hwndMain = CreateWindowExW(0, kMainClass, u16(title).c_str(), WS_OVERLAPPEDWINDOW, 70, 80, 960, 560, nullptr,
                               nullptr, w.hInstance, nullptr);
  if (!w.hwndMain) {
    fatalBox("CreateWindowEx failed");
    return 0;
  }
  createControls(w);
  ShowWindow(w.hwndMain, SW_SHOW);
  UpdateWindow(w.hwndMain);
  SetFocus(w.hwndHost);
  SetTimer(w.hwndMain, kTimerId, 250, nullptr);
  EnableWindow(w.hwndStart, FALSE);
  EnableWindow(w.hwndUpdate, FALSE);

  setWindowText(w.hwndStatus, "Checking for updates…");
  updateBusy() = true;
  std::string url = w.storedConfig.UpdateURL;
  if (!startDetached([url] { startupUpdateTask(url, systemUpdateOps()); })) {
    // Without a task the check cannot run; let the window become usable all the same.
    {
      std::lock_guard<std::mutex> lock(shared().uiMu);
      shared().updateChecked = true;
    }
    updateBusy() = false;
  }

  MSG msg{};
  while (static_cast<int>(GetMessageW(&msg, nullptr, 0, 0)) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  useSystemDllsOnly();
  run();
  // Runs, owner lookups or an update may still be working: end without destructors under their feet.
  platform::exitNow();
}
