/*
 * Leaves through _Exit, which runs neither atexit handlers nor static destructors.
 */
#include <cstdlib>

#include "platform/exit_now.h"

namespace platform {
void exitNow(int status) {
  std::_Exit(status);
}
}  // namespace platform
