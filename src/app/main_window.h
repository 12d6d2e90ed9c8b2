// The main window: its controls, message routing, layout, and the view the window rules act on.
#pragma once

#include <windows.h>

#include "config/settings.h"
#include "ui/grid_win.h"
#include "ui/view.h"

inline constexpr int idStart = 100;
inline constexpr int idExit = 101;
inline constexpr int idCopy = 102;
inline constexpr int idUpdate = 103;
inline constexpr int idAssess = 104;
inline constexpr UINT_PTR kTimerId = 1;
inline constexpr const wchar_t* kMainClass = L"ZELKMonitorWindow";

// Everything here belongs to the user-interface thread.
struct mainWindow {
  HWND hwndMain = nullptr, hwndHostLabel = nullptr, hwndHost = nullptr, hwndStart = nullptr, hwndExit = nullptr,
       hwndUpdate = nullptr, hwndCopy = nullptr, hwndAssessBtn = nullptr, hwndStatus = nullptr, hwndVerdict = nullptr,
       hwndFooter = nullptr;
  resultsGrid grid;
  HINSTANCE hInstance = nullptr;
  HFONT uiFont = nullptr;
  HBRUSH staticBrush = nullptr;
  Config storedConfig;
  windowState ws;
};

mainWindow& app();
LRESULT CALLBACK wndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Creates the eleven controls of the main window, in order, with their fonts.
void createControls(mainWindow& w);
void resizeLayout(int width, int height);

// The Win32 side of the window rules.
class win32View : public uiView {
 public:
  explicit win32View(mainWindow& w) : w_(w) {}
  void setStatus(const std::string& text) override;
  void setVerdict(const std::string& text) override;
  void setStartCaption(const std::string& text) override;
  void enable(control c, bool on) override;
  void focusHost() override;
  std::string hostText() override;
  void renderGrid(const std::vector<rowData>& rows) override;
  void resetGrid() override;
  void showAssessment(const std::string& text) override;

 private:
  mainWindow& w_;
};
