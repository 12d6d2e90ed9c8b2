// The system's own text for an error code, without trailing line breaks.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
std::string systemMessage(uint32_t code);
// The text from a loaded module's own message table; empty when it has none for the code.
std::string moduleMessage(const wchar_t* module, uint32_t code);
}  // namespace platform
