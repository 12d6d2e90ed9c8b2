// The main window: its eleven controls, their layout, the display timer, the commands, and the view
// the window rules act on.
#pragma once

#include <windows.h>

#include <optional>

#include "config/settings.h"
#include "ui/assess_window_win.h"
#include "ui/base_window_win.h"
#include "ui/grid_win.h"
#include "ui/run_commands.h"
#include "ui/shared_state.h"
#include "ui/timeline_window_win.h"
#include "ui/update_flows.h"
#include "ui/view.h"

inline constexpr int idStart = 100;
inline constexpr int idExit = 101;
inline constexpr int idCopy = 102;
inline constexpr int idUpdate = 103;
inline constexpr int idAssess = 104;
inline constexpr UINT_PTR kTimerId = 1;
inline constexpr const wchar_t* kMainClass = L"ZELKMonitorWindow";

// What the window works with, made by main for the life of the process.
struct mainWindowDeps {
  const Config& storedConfig;
  sharedState& shared;
  runStarter startRun;
  updateOps update;
  // The probes of the current (or last) run, which the timeline window draws; in a run of both
  // families, the IPv4 run's, and history6 the IPv6 run's.
  std::shared_ptr<const runHistory> history;
  std::shared_ptr<const runHistory> history6;
};

// Everything here belongs to the user-interface thread.
class mainWindow : public baseWindow<mainWindow>, public uiView {
 public:
  // Where the control table writes each control's handle.
  struct controlHandles {
    HWND *hostLabel, *host, *start, *exit, *update, *copy, *assess, *status, *verdict, *footer;
  };

  explicit mainWindow(mainWindowDeps deps) : deps_(std::move(deps)) {}
  // The window, its controls and the display timer; false when the window cannot be made.
  bool create(HINSTANCE inst, HICON icon);
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

  // uiView
  void setStatus(const std::string& text) override;
  void setVerdict(const std::string& text) override;
  void showControls(const windowControls& c) override;
  void focusHost() override;
  std::string hostText() override;
  void renderGrid(const std::vector<gridSection>& grid) override;
  void resetGrid() override;
  void showAssessment(const std::string& text) override;

 private:
  void createControls();
  controlHandles handles();
  int px(int at96) const;
  void onDpiChanged(UINT dpi, const RECT& suggested);
  void layout(int width, int height);
  void onCommand(int id);
  void onTimer();
  void onDestroy();
  LRESULT onStaticColour(HDC dc);
  LRESULT onNotify(const NMHDR* notice, WPARAM wParam, LPARAM lParam);
  void openTimeline(int row);
  // The history and subject of the hop the timeline window shows, from the grid as last drawn.
  const runHistory* timelineHistory() const;
  timelineSubject timelineSubjectNow() const;

  mainWindowDeps deps_;
  HWND hostLabel_ = nullptr, host_ = nullptr, start_ = nullptr, exit_ = nullptr, update_ = nullptr, copy_ = nullptr,
       assessButton_ = nullptr, status_ = nullptr, verdict_ = nullptr, footer_ = nullptr;
  resultsGrid grid_;
  std::vector<gridSection> sections_;  // the grid as last drawn
  size_t timelineSection_ = 0;         // which of them the timeline window shows a hop of
  HINSTANCE inst_ = nullptr;
  HICON icon_ = nullptr;
  HFONT font_ = nullptr;
  UINT dpi_ = 96;
  HBRUSH staticBrush_ = nullptr;
  assessWindow assess_;
  timelineWindow timeline_;
  windowState ws_;
  std::optional<windowControls> drawn_;  // what the controls show now; none before the first drawing
};
