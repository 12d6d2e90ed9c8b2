// Ends the process at once with the given status, without running static destructors under the feet of
// tasks that may still be working.
#pragma once

namespace platform {
[[noreturn]] void exitNow(int status = 0);
}
