// The system's own text for an error code, without trailing line breaks.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
std::string systemMessage(uint32_t code);
}
