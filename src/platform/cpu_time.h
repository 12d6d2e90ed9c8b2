// CPU time (user and kernel) this process has used so far, in seconds.
#pragma once

namespace platform {
double processCpuSeconds();
}
