// Ends the process at once with status 0, without running static destructors under the feet of
// tasks that may still be working.
#pragma once

namespace platform {
[[noreturn]] void exitNow();
}
