// The local wall-clock reading of a moment, with the zone offset in force at that moment.
#pragma once

#include <chrono>

#include "base/wall_time.h"

namespace platform {
wallTime localTimeOf(std::chrono::system_clock::time_point t);
}
