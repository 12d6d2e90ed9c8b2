#include <windows.h>

#include "platform/exit_now.h"

namespace platform {
void exitNow() {
  ExitProcess(0);
}
}  // namespace platform
