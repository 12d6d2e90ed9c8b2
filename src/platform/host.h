// The computer's host name; empty when it cannot be read.
#pragma once

#include <string>

namespace platform {
std::string hostName();
}
