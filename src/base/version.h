// The program's version: shown in the window title and the reports, compared by the update check.
#pragma once

inline constexpr const char* appVersion = "1.7.3";
