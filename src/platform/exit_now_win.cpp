/*
 * Leaves through ExitProcess; a status of -1 is passed as 4294967295.
 */
#include <windows.h>

#include "platform/exit_now.h"

namespace platform {
void exitNow(int status) {
  ExitProcess(static_cast<UINT>(status));
}
}  // namespace platform
