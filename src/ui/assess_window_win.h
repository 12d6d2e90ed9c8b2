// The "Assessment Result" window: a read-only multi-line box with the last assessment text.
#pragma once

#include <windows.h>

#include <string>

inline constexpr const wchar_t* kAssessClass = L"ZELKAssessWindow";

LRESULT CALLBACK assessWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Creates the window on first use and reuses it while it stays open.
void showAssessWindow(HINSTANCE inst, HWND owner, HFONT font, const std::string& text);
