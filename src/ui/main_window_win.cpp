/*
 * Builds the main window and its controls, lays them out, and passes messages on to the run,
 * update, assessment and timeline code. create() makes the window first, then the font, the
 * controls and the timer; from then on each tick lets applyUI draw the shared state through this
 * window's view methods. The sections last drawn are kept, so that a double-click or Enter on a
 * grid line can be turned into a hop for the timeline. Places are written for 96 DPI and go
 * through px(), so dpi_ must be current before anything is placed.
 */
#include "ui/main_window_win.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "base/version.h"
#include "platform/utf16.h"
#include "ui/apply_ui.h"
#include "ui/dpi_win.h"
#include "ui/grid_text.h"
#include "ui/window_helpers_win.h"

namespace {

const char* const kFooter = "Velqor Path Diagnostic Tool — AS names from the Team Cymru IP-to-ASN service";

// One control, with place and size in pixels at 96 DPI. The id arrives in the low word of
// WM_COMMAND; controls that onCommand has no case for carry 0 and end in its default branch.
struct controlDef {
  HWND* handle;  // nullptr: the grid
  const char* cls;
  const char* text;  // nullptr: the first target of the settings
  DWORD style;
  int x, y, w, h, id;
};

constexpr DWORD kStatic = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON;

}  // namespace

bool mainWindow::create(HINSTANCE inst, HICON icon) {
  inst_ = inst;
  icon_ = icon;
  staticBrush_ = CreateSolidBrush(RGB(255, 255, 255));
  if (!registerClass(inst, kMainClass, icon)) return false;
  std::string title = std::string("Velqor Path Diagnostic Tool  v") + appVersion;
  // Placed at the system's DPI; the monitor it lands on may then have another (WM_DPICHANGED).
  dpi_ = windowDpi(nullptr);
  CreateWindowExW(0, kMainClass, u16(title).c_str(), WS_OVERLAPPEDWINDOW, px(70), px(80), px(960), px(560), nullptr,
                  nullptr, inst, this);
  // The call's own result is not used: hwnd_ is expected to be set during creation, through the
  // this pointer passed as the last argument.
  if (!hwnd_) return false;
  dpi_ = windowDpi(hwnd_);
  // The font has to exist before the controls, as createControls hands it to each of them.
  font_ = uiFontFor(dpi_);
  createControls();
  ShowWindow(hwnd_, SW_SHOW);
  UpdateWindow(hwnd_);
  SetFocus(host_);
  // Four ticks a second, each running onTimer.
  SetTimer(hwnd_, kTimerId, 250, nullptr);
  // The start-up state: Start and Update wait for the start-up check.
  showControls(ws_.model.shown());
  return true;
}

namespace {

// Every control with its place at creation, in creation order, at 96 DPI.
std::vector<controlDef> controlTable(mainWindow::controlHandles h) {
  return {
      {h.hostLabel, "STATIC", "Host:", kStatic, 14, 14, 38, 22, 0},
      {h.host, "EDIT", nullptr, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 54, 11, 320, 26, 0},
      {h.start, "BUTTON", "Start", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 384, 10, 110, 28, idStart},
      {h.exit, "BUTTON", "Exit", kButton, 770, 10, 110, 28, idExit},
      {h.update, "BUTTON", "Update", kButton, 652, 10, 110, 28, idUpdate},
      {h.copy, "BUTTON", "Copy Text to clipboard", kButton, 14, 46, 200, 26, idCopy},
      {h.assess, "BUTTON", "Assessment Result", kButton, 222, 46, 160, 26, idAssess},
      {nullptr, "SysListView32", "", kGridStyle, 14, 80, 866, 300, 0},
      {h.status, "STATIC", "Type a host/IP, then click Start.", kStatic, 14, 436, 866, 20, 0},
      {h.verdict, "STATIC", "", kStatic, 14, 460, 866, 44, 0},
      {h.footer, "STATIC", kFooter, kStatic, 14, 506, 866, 18, 0},
  };
}

}  // namespace

mainWindow::controlHandles mainWindow::handles() {
  // Filled by position, so the order must match the fields of controlHandles. They are all HWND
  // pointers, and a swapped pair would still compile.
  return {&hostLabel_, &host_, &start_, &exit_, &update_, &copy_, &assessButton_, &status_, &verdict_, &footer_};
}

void mainWindow::createControls() {
  for (const auto& c : controlTable(handles())) {
    // Only the host field has no text of its own. It starts with the first configured target, so
    // Targets must hold at least one entry here.
    std::string text = c.text ? c.text : ipaddr::shownForm(deps_.storedConfig.Targets.front());
    HWND h = createControl(c.cls, text, c.style, px(c.x), px(c.y), px(c.w), px(c.h), hwnd_, inst_, c.id);
    if (c.handle) {
      *c.handle = h;
    } else {
      grid_.hwnd = h;
      setupGrid(grid_, dpi_);
    }
    setFont(h, font_);
  }
}

void mainWindow::layout(int width, int height) {
  // A WM_SIZE can come before the grid exists, or with a zero size when the window is minimised;
  // the controls then keep their places.
  if (!grid_.hwnd || width == 0 || height == 0) return;
  MoveWindow(exit_, width - px(124), px(10), px(110), px(28), TRUE);
  MoveWindow(update_, width - px(242), px(10), px(110), px(28), TRUE);
  // The grid takes the height left over: at 96 DPI a client height of 600 gives it 428, from 80 to
  // 508, with the status line at 516. Below a height of 232 it stays at 60.
  MoveWindow(grid_.hwnd, px(14), px(80), width - px(28), std::max(height - px(172), px(60)), TRUE);
  // After the move, because the columns are fitted to the grid's client width as it is now.
  fitGridColumns(grid_);
  MoveWindow(status_, px(14), height - px(84), width - px(28), px(18), TRUE);
  MoveWindow(verdict_, px(14), height - px(64), width - px(28), px(38), TRUE);
  MoveWindow(footer_, px(14), height - px(22), width - px(28), px(18), TRUE);
}

int mainWindow::px(int at96) const {
  return scalePx(at96, dpi_);
}

// Moved to another monitor's DPI: the font and the controls' places follow, then the window takes the
// size the system suggests and the layout follows that.
void mainWindow::onDpiChanged(UINT dpi, const RECT& suggested) {
  // Set first, since px() reads it for every place below.
  dpi_ = dpi;
  font_ = uiFontFor(dpi);
  for (const auto& c : controlTable(handles())) {
    HWND h = c.handle ? *c.handle : grid_.hwnd;
    MoveWindow(h, px(c.x), px(c.y), px(c.w), px(c.h), TRUE);
    setFont(h, font_);
  }
  // Only after the loop has given the grid its new font, as the address and owner texts are
  // measured again in that font.
  scaleGridColumns(grid_, dpi);
  SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
               suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // Laid out here too: a suggested size equal to the old one brings no WM_SIZE.
  RECT client{};
  GetClientRect(hwnd_, &client);
  layout(client.right, client.bottom);
}

void mainWindow::onCommand(int id) {
  switch (id) {
    case idStart:
      // The same button starts and stops: onButton asks a run that is going on to stop, and
      // otherwise checks the host text and starts one.
      onButton(*this, ws_, deps_.storedConfig, deps_.shared, deps_.startRun);
      break;
    case idExit:
      DestroyWindow(hwnd_);
      break;
    case idCopy:
      // The text comes from the shared state, not from sections_, so it may hold rows newer than
      // those the last tick drew.
      copyClipboard(hwnd_, gridText(ws_.lastHost, deps_.shared));
      setStatus("Copied the grid to the clipboard.");
      break;
    case idUpdate:
      onUpdate(*this, ws_, deps_.storedConfig.UpdateURL, deps_.update, deps_.shared);
      break;
    case idAssess:
      onAssess(*this, deps_.shared);
      break;
    default:
      break;
  }
}

void mainWindow::onTimer() {
  // Read before applyUI, which can take the model out of its running state. Without the earlier
  // value, the tick that sees the end would leave out the timeline's last refresh.
  const bool wasRunning = ws_.model.runGoingOn();
  applyUI(*this, ws_, deps_.shared);
  // While the run goes on, and once more on the tick that sees it end; then the last picture stays.
  const runHistory* history = timelineHistory();
  if (history && timeline_.isOpen() && (wasRunning || ws_.model.runGoingOn()))
    timeline_.refresh(*history, timelineSubjectNow());
}

const runHistory* mainWindow::timelineHistory() const {
  // A run of one family has an empty family name and so reads history, whichever family it probed.
  // The index is checked because resetGrid empties sections_ while timelineSection_ keeps its
  // value.
  const bool v6 = timelineSection_ < sections_.size() && sections_[timelineSection_].family == "IPv6";
  return v6 ? deps_.history6.get() : deps_.history.get();
}

timelineSubject mainWindow::timelineSubjectNow() const {
  // Static and const, so that both branches below are lvalues of the same type and rows binds to
  // either without copying the vector.
  static const std::vector<rowData> none;
  const auto& rows = timelineSection_ < sections_.size() ? sections_[timelineSection_].rows : none;
  return subjectOf(rows, timeline_.hop());
}

// The row is a grid line from 0, headings counted. It is -1 for a double-click beside the rows or
// for Enter with nothing selected or focused, and must be caught before the cast to size_t makes
// it a huge number.
void mainWindow::openTimeline(int row) {
  // A heading row of a run of both opens nothing.
  const auto at = row < 0 ? std::nullopt : hopAtLine(sections_, static_cast<size_t>(row));
  if (!at) return;
  // Stored before timelineHistory() is called, which picks the family's history by this index.
  timelineSection_ = at->section;
  const runHistory* history = timelineHistory();
  if (!history) return;
  timeline_.show(inst_, hwnd_, icon_, dpi_, *history, subjectOf(sections_[at->section].rows, at->hop));
}

LRESULT mainWindow::onNotify(const NMHDR* notice, WPARAM wParam, LPARAM lParam) {
  if (gridDisplayInfo(grid_, notice)) return 0;
  if (notice->hwndFrom == grid_.hwnd && notice->code == NM_DBLCLK) {
    openTimeline(reinterpret_cast<const NMITEMACTIVATE*>(notice)->iItem);
    return 0;
  }
  // Enter on a row; NM_RETURN, which the list view also sends, is left alone so one key opens once.
  if (notice->hwndFrom == grid_.hwnd && notice->code == LVN_KEYDOWN &&
      reinterpret_cast<const NMLVKEYDOWN*>(notice)->wVKey == VK_RETURN) {
    // Starting at -1 searches from the first row. The focused row serves when none is selected; if
    // there is none either, the result stays -1 and openTimeline ignores it.
    auto row = SendMessageW(grid_.hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED);
    if (row < 0) row = SendMessageW(grid_.hwnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED);
    openTimeline(static_cast<int>(row));
    return 0;
  }
  return defaultHandling(WM_NOTIFY, wParam, lParam);
}

// Reached from both the Exit button and WM_CLOSE, as each destroys the window. The quit message is
// what ends the thread's message loop.
void mainWindow::onDestroy() {
  KillTimer(hwnd_, kTimerId);
  PostQuitMessage(0);
}

// The returned brush paints the label's background, and the transparent mode lets it show behind
// the letters. It is the one brush made in create(), before any control could ask for it; a new
// one for each message would leak.
LRESULT mainWindow::onStaticColour(HDC dc) {
  SetTextColor(dc, RGB(21, 90, 150));
  SetBkMode(dc, TRANSPARENT);
  return reinterpret_cast<LRESULT>(staticBrush_);
}

LRESULT mainWindow::handle(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DESTROY:
      onDestroy();
      return 0;
    case WM_SIZE:
      layout(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd_);
      return 0;
    case WM_COMMAND:
      onCommand(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      onTimer();
      return 0;
    case WM_CTLCOLORSTATIC:
      return onStaticColour(reinterpret_cast<HDC>(wParam));
    case WM_DPICHANGED:
      onDpiChanged(LOWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
      return 0;
    case WM_NOTIFY:
      return onNotify(reinterpret_cast<const NMHDR*>(lParam), wParam, lParam);
    default:
      return defaultHandling(msg, wParam, lParam);
  }
}

void mainWindow::setStatus(const std::string& text) {
  setWindowText(status_, text);
}
void mainWindow::setVerdict(const std::string& text) {
  setWindowText(verdict_, text);
}
void mainWindow::focusHost() {
  SetFocus(host_);
}
std::string mainWindow::hostText() {
  return getWindowText(host_);
}
void mainWindow::renderGrid(const std::vector<gridSection>& grid) {
  // Keeps a copy of exactly what is drawn, so that a line number from the list view is looked up
  // in the same rows. The call below needs its :: because this member hides the free function of
  // that name.
  sections_ = grid;
  ::renderGrid(grid_, grid);
}
void mainWindow::resetGrid() {
  sections_.clear();
  ::resetGrid(grid_);
}
void mainWindow::showAssessment(const std::string& text) {
  assess_.show(inst_, hwnd_, font_, icon_, dpi_, text);
}
void mainWindow::showControls(const windowControls& c) {
  // Only what changed: a caption or an enabled state set again costs a repaint under Wine.
  const auto changed = [&](auto windowControls::*field) { return !drawn_ || (*drawn_).*field != c.*field; };
  if (changed(&windowControls::startCaption)) setWindowText(start_, c.startCaption);
  if (changed(&windowControls::startEnabled)) EnableWindow(start_, c.startEnabled);
  if (changed(&windowControls::hostEnabled)) EnableWindow(host_, c.hostEnabled);
  if (changed(&windowControls::updateEnabled)) EnableWindow(update_, c.updateEnabled);
  if (changed(&windowControls::assessEnabled)) EnableWindow(assessButton_, c.assessEnabled);
  // Stored last, since the comparisons above need the previous state. A caption or enabled state
  // set elsewhere would go unnoticed here, so these controls must be changed through this method.
  drawn_ = c;
}
