// The timeline window: one hop's probes over the run as a picture, the path's last hop faint behind it.
// Opened from the grid; it follows the run on the main window's display timer and keeps its last
// picture when the run is over. Ctrl+C copies the picture as a bitmap, Ctrl+S saves it as PNG.
#pragma once

#include <windows.h>

#include <string>

#include "engine/run_history.h"
#include "report/timeline.h"
#include "ui/base_window_win.h"
#include "ui/timeline_subject.h"

inline constexpr const wchar_t* kTimelineClass = L"ZELKTimelineWindow";


class timelineWindow : public baseWindow<timelineWindow> {
 public:
  // Creates the window on first use; an open one switches to the subject.
  // Created at the owner's DPI.
  void show(HINSTANCE inst, HWND owner, HICON icon, UINT dpi, const runHistory& history,
            const timelineSubject& subject);
  // Takes the latest probes of the hop shown; nothing when the window is not open.
  void refresh(const runHistory& history, const timelineSubject& subject);
  bool isOpen() const { return hwnd_ != nullptr; }
  int hop() const { return subject_.hop; }
  LRESULT handle(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  void take(const runHistory& history, const timelineSubject& subject);
  void layout();
  void onPaint();
  void onKey(WPARAM key);
  void onDpiChanged(UINT dpi, const RECT& suggested);
  void copyPicture();
  void savePicture();

  timelineSubject subject_;
  probeHistory hop_;
  probeHistory comparison_;
  bool laidOut_ = false;  // hop_ and comparison_ have been drawn at least once
  timelinePicture picture_;
  UINT dpi_ = 96;
};
