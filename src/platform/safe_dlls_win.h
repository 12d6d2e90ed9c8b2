// The system's DLL loader for the Windows files that load a DLL by name.
#pragma once

#include "platform/safe_dlls.h"

namespace platform {
const dllLoaderOps& systemDllLoader();
}
