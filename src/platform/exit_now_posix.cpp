#include <cstdlib>

#include "platform/exit_now.h"

namespace platform {
void exitNow() {
  std::_Exit(0);
}
}  // namespace platform
