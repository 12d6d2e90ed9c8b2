// Small wrappers over the Win32 window calls: UTF-8 in, UTF-16 at the boundary.
#pragma once

#include <windows.h>

#include <string>

HWND createControl(const std::string& cls, const std::string& text, DWORD style, int x, int y, int w, int h,
                   HWND parent, HINSTANCE inst, int id);
void setWindowText(HWND h, const std::string& text);
std::string getWindowText(HWND h);
void setFont(HWND h, HFONT font);
// The text as UTF-16 with a terminating zero; a NUL inside the text ends it there.
std::wstring u16(const std::string& text);
