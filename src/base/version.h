// The program's version: shown in the window title and the reports, compared by the update check.
#pragma once

#include "app_version.h"

inline constexpr const char* appVersion = ZELK_VERSION_TEXT;
