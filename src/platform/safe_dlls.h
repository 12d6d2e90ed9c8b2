// Libraries come from the system's own folder only, never from the program's folder (a Downloads
// folder may hold anything). Called first thing in every program.
#pragma once

namespace platform {
void useSystemDllsOnly();
}
