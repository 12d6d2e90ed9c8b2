// What the window's commands need of the window. The Win32 main window implements it; tests record it.
#pragma once

#include <string>
#include <vector>

#include "engine/records.h"
#include "ui/grid_content.h"
#include "ui/window_model.h"

class uiView {
 public:
  virtual ~uiView() = default;
  virtual void setStatus(const std::string& text) = 0;
  virtual void setVerdict(const std::string& text) = 0;
  // The Start/Stop caption and which controls are enabled, as the window model answers them.
  virtual void showControls(const windowControls& c) = 0;
  virtual void focusHost() = 0;
  virtual std::string hostText() = 0;
  virtual void renderGrid(const std::vector<gridSection>& grid) = 0;
  virtual void resetGrid() = 0;
  // Shows the assessment window with this text, creating it or reusing the open one.
  virtual void showAssessment(const std::string& text) = 0;
};

// The window thread's own: the window model and the Host text of the last run started.
struct windowState {
  windowModel model;
  std::string lastHost;  // trimmed
};
