// Downloading a newer build, checking it, swapping it in place of the executable and starting it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

// Bytes received so far and the announced body length (-1 when the server announced none).
using progressFn = std::function<void(int64_t soFar, int64_t total)>;

inline constexpr std::chrono::milliseconds kDownloadLimit{180000};
inline constexpr size_t kImageLimit = 104857600;  // 100 MiB
inline constexpr size_t kImageMinimum = 1048576;  // 1 MiB
inline constexpr size_t kReadBuffer = 65536;
inline constexpr const char* kBuildFileName = "velqor-diagnostic-tool.exe";

// Where the new build goes. The defaults are the running executable and the full time limit;
// tests swap a file in a folder of their own and shorten the limit.
struct installTarget {
  std::string exePath;  // empty: the running executable
  std::chrono::milliseconds limit = kDownloadLimit;
};

// Empty on success (the new build is installed and started), else the failure's message.
std::string doUpdate(const std::string& baseURL, const std::string& expectedSHA, const progressFn& progress,
                     const installTarget& target = {});
// Removes the ".old" file that the last update left beside the executable; failures are ignored.
void cleanupOldUpdate();
void cleanupOldUpdate(const std::string& exePath);
