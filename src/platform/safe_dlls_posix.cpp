#include "platform/safe_dlls.h"

namespace platform {
// The dynamic loader takes no libraries from the working or the program's folder here.
void useSystemDllsOnly() {}
}  // namespace platform
