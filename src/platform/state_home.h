// Where a program keeps what it learns for one user and must find again (its spool, its credential):
// the system's per-user state folder, never the folder of the executable, which the user may not write
// and which every user shares.
#pragma once

#include <string>

#include "platform/files.h"

namespace platform {

// $XDG_STATE_HOME when it is an absolute path, else $HOME/.local/state, on POSIX; %LOCALAPPDATA% (from
// the environment, else the system's known folder) on Windows. An error when none can be found.
pathResult userStateHome();
// The name of a program's own folder there as each system's custom has it: lower case on POSIX
// ("velqor"), as given on Windows ("Velqor").
std::string programFolderName(const std::string& name);

}  // namespace platform
