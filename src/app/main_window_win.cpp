/*
 * Builds the window from a table of controls, routes its messages and carries out the view calls
 * of the window rules. A click arrives as WM_COMMAND and goes to onCommand, which wraps the shared
 * window object in a short-lived win32View and hands it to the rule for that button. The timer
 * goes the same way to applyUI. The view and resizeLayout work on the handles that createControls
 * stores, so hwndMain, hInstance, uiFont and the settings must be set before createControls runs.
 */
#include "app/main_window.h"

#include <commctrl.h>

#include <algorithm>

#include "ui/apply_ui.h"
#include "ui/assess_window_win.h"
#include "ui/grid_text.h"
#include "ui/run_commands.h"
#include "ui/update_flows.h"
#include "ui/window_helpers.h"

mainWindow& app() {
  // Never destroyed: the process ends with ExitProcess while tasks may still run.
  static auto* w = new mainWindow();
  return *w;
}

void win32View::setStatus(const std::string& text) {
  setWindowText(w_.hwndStatus, text);
}
void win32View::setVerdict(const std::string& text) {
  setWindowText(w_.hwndVerdict, text);
}
void win32View::setStartCaption(const std::string& text) {
  setWindowText(w_.hwndStart, text);
}
void win32View::focusHost() {
  SetFocus(w_.hwndHost);
}
std::string win32View::hostText() {
  return getWindowText(w_.hwndHost);
}
// The leading :: is needed: inside the class the plain name finds this member, which takes only
// the rows.
void win32View::renderGrid(const std::vector<rowData>& rows) {
  ::renderGrid(w_.grid, rows);
}
void win32View::resetGrid() {
  ::resetGrid(w_.grid);
}
void win32View::showAssessment(const std::string& text) {
  showAssessWindow(w_.hInstance, w_.hwndMain, w_.uiFont, text);
}
void win32View::enable(control c, bool on) {
  // The last branch takes whatever is not one of the three controls named, so a new value of
  // control needs a branch of its own or it switches the assessment button.
  HWND h = c == control::startStop ? w_.hwndStart
           : c == control::host    ? w_.hwndHost
           : c == control::update  ? w_.hwndUpdate
                                   : w_.hwndAssessBtn;
  EnableWindow(h, on ? TRUE : FALSE);
}

namespace {

const char* const kFooter = "Velqor Path Diagnostic Tool — AS names from the Team Cymru IP-to-ASN service";

// One row of the table below. The handle is a pointer to the mainWindow field that receives the
// new window; a null one marks the grid, whose handle lives in resultsGrid.
struct controlDef {
  HWND mainWindow::*handle;
  const char* cls;
  const char* text;  // nullptr: the first target of the settings
  DWORD style;
  int x, y, w, h, id;
};

constexpr DWORD kStatic = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;
// The horizontal places fit a client width of 894, where resizeLayout gives the same ones: Exit at
// 894 - 124 = 770, Update at 894 - 242 = 652, the grid 894 - 28 = 866 wide.
const controlDef kControls[] = {
    {&mainWindow::hwndHostLabel, "STATIC", "Host:", kStatic, 14, 14, 38, 22, 0},
    {&mainWindow::hwndHost, "EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 54, 11,
     320, 26, 0},
    {&mainWindow::hwndStart, "BUTTON", "Start", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 384, 10, 110, 28,
     idStart},
    {&mainWindow::hwndExit, "BUTTON", "Exit", kButton, 770, 10, 110, 28, idExit},
    {&mainWindow::hwndUpdate, "BUTTON", "Update", kButton, 652, 10, 110, 28, idUpdate},
    {&mainWindow::hwndCopy, "BUTTON", "Copy Text to clipboard", kButton, 14, 46, 200, 26, idCopy},
    {&mainWindow::hwndAssessBtn, "BUTTON", "Assessment Result", kButton, 222, 46, 160, 26, idAssess},
    {nullptr, "SysListView32", "", WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT, 14, 80, 866, 300, 0},
    {&mainWindow::hwndStatus, "STATIC", "Type a host/IP, then click Start.", kStatic, 14, 436, 866, 20, 0},
    {&mainWindow::hwndVerdict, "STATIC", "", kStatic, 14, 460, 866, 44, 0},
    {&mainWindow::hwndFooter, "STATIC", kFooter, kStatic, 14, 506, 866, 18, 0},
};

// Looks only at the control id, not at the notification code. The host field has id 0, so its own
// notifications, which also come as WM_COMMAND, end in the default branch.
void onCommand(HWND hwnd, int id) {
  auto& w = app();
  win32View view(w);
  switch (id) {
    case idStart:
      onButton(view, w.ws, w.storedConfig, startRunTask);
      break;
    case idExit:
      // DestroyWindow sends WM_DESTROY to wndProc, which stops the timer and posts the quit
      // message, just as after WM_CLOSE.
      DestroyWindow(hwnd);
      break;
    case idCopy:
      copyClipboard(w.hwndMain, gridText(w.ws.lastHost));
      setWindowText(w.hwndStatus, "Copied the grid to the clipboard.");
      break;
    case idUpdate:
      onUpdate(view, w.ws, w.storedConfig.UpdateURL, systemUpdateOps());
      break;
    case idAssess:
      onAssess(view);
      break;
    default:
      break;
  }
}

}  // namespace

void createControls(mainWindow& w) {
  for (const auto& c : kControls) {
    // The settings must hold at least one target here, as front() of an empty list is undefined.
    std::string text = c.text ? c.text : w.storedConfig.Targets.front().spec;
    HWND h = createControl(c.cls, text, c.style, c.x, c.y, c.w, c.h, w.hwndMain, w.hInstance, c.id);
    if (c.handle) {
      w.*(c.handle) = h;
    } else {
      // Stored before setupGrid, which is given nothing but the grid object.
      w.grid.hwnd = h;
      setupGrid(w.grid);
    }
    if (c.handle == &mainWindow::hwndAssessBtn) EnableWindow(h, FALSE);
  }
  // The handles are listed by name, so a control added to the table needs an entry here too to get
  // the font.
  for (HWND h : {w.hwndHostLabel, w.hwndHost, w.hwndStart, w.hwndExit, w.hwndUpdate, w.hwndCopy, w.hwndAssessBtn,
                 w.grid.hwnd, w.hwndStatus, w.hwndVerdict, w.hwndFooter})
    setFont(h, w.uiFont);
}

// Exit and Update keep their distance from the right edge, the three text lines theirs from the
// bottom, and the grid takes the rest. At height 520 the grid is 348 high and ends at 428, 8 above
// the status line at 436.
void resizeLayout(int width, int height) {
  auto& w = app();
  // WM_SIZE can come before the controls exist, and with a zero size when the window is minimized;
  // the layout then stays as it is.
  if (!w.grid.hwnd || width == 0 || height == 0) return;
  MoveWindow(w.hwndExit, width - 124, 10, 110, 28, TRUE);
  MoveWindow(w.hwndUpdate, width - 242, 10, 110, 28, TRUE);
  // Below a height of 232 the grid stays 60 high, so its height never turns negative.
  MoveWindow(w.grid.hwnd, 14, 80, width - 28, std::max(height - 172, 60), TRUE);
  MoveWindow(w.hwndStatus, 14, height - 84, width - 28, 18, TRUE);
  MoveWindow(w.hwndVerdict, 14, height - 64, width - 28, 38, TRUE);
  MoveWindow(w.hwndFooter, 14, height - 22, width - 28, 18, TRUE);
}

LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto& w = app();
  switch (msg) {
    case WM_DESTROY:
      // Another window with this procedure can be destroyed without ending the program.
      if (hwnd == w.hwndMain) {
        KillTimer(hwnd, kTimerId);
        PostQuitMessage(0);
      }
      return 0;
    case WM_SIZE:
      resizeLayout(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_COMMAND:
      onCommand(hwnd, LOWORD(wParam));
      return 0;
    case WM_TIMER: {
      win32View view(w);
      applyUI(view, w.ws);
      return 0;
    }
    // The returned brush paints the control's background and stays owned by the window object;
    // transparent mode keeps the text from painting a box over it. A disabled edit control sends
    // this message too, so the host field takes these colours while it is off.
    case WM_CTLCOLORSTATIC: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      SetTextColor(dc, RGB(21, 90, 150));
      SetBkMode(dc, TRANSPARENT);
      return reinterpret_cast<LRESULT>(w.staticBrush);
    }
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}
