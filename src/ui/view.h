// What the window's rules need of the window. The Win32 main window implements it; tests record it.
#pragma once

#include <string>
#include <vector>

#include "engine/records.h"

enum class control { startStop, host, update, assess };

class uiView {
 public:
  virtual ~uiView() = default;
  virtual void setStatus(const std::string& text) = 0;
  virtual void setVerdict(const std::string& text) = 0;
  virtual void setStartCaption(const std::string& text) = 0;
  virtual void enable(control c, bool on) = 0;
  virtual void focusHost() = 0;
  virtual std::string hostText() = 0;
  virtual void renderGrid(const std::vector<rowData>& rows) = 0;
  virtual void resetGrid() = 0;
  // Shows the assessment window with this text, creating it or reusing the open one.
  virtual void showAssessment(const std::string& text) = 0;
};

// Window state owned by the user-interface thread; no lock.
struct windowState {
  int running = 0;  // 0 idle, 1 a run is in progress
  bool startUnlocked = false;
  bool stopEnabled = false;
  bool doneApplied = false;
  std::string lastHost;  // trimmed Host text of the last run started
};
