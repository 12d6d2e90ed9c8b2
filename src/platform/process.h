// Starting another program.
#pragma once

#include <string>

namespace platform {
// Starts exe with no arguments, the current environment and workDir as its working directory
// (the current one when workDir is empty), and does not wait for it. Empty on success, else the
// system's message.
std::string startProcess(const std::string& exe, const std::string& workDir);
}  // namespace platform
