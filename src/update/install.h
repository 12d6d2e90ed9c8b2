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

// The file operations of the installation, each empty on success or the failure's message. Tests
// hand in their own to make each one fail in turn.
struct installOps {
  std::function<std::string(const std::string& path, const std::string& data)> write;
  std::function<std::string(const std::string& path)> flush;                          // the written file onto the disk
  std::function<std::string(const std::string& from, const std::string& to)> rename;  // on the disk when done
  std::function<std::string(const std::string& path)> remove;
  std::function<std::string(const std::string& exe, const std::string& workDir)> start;
};
installOps systemInstallOps();

// Where the new build goes. The defaults are the running executable, the full time limit and the
// system's file operations; tests swap a file in a folder of their own and shorten the limit.
struct installTarget {
  std::string exePath;  // empty: the running executable
  std::chrono::milliseconds limit = kDownloadLimit;
  installOps ops = systemInstallOps();
};

// Empty on success (the new build is installed and started), else the failure's message.
std::string doUpdate(const std::string& baseURL, const std::string& expectedSHA, const progressFn& progress,
                     const installTarget& target = {});
// Puts a verified image in place of the executable and starts it: ".new" written and flushed, the
// executable renamed to ".old", ".new" renamed to the executable, the process started. Empty on
// success, else the failure's message.
std::string swapIn(const std::string& image, const std::string& exe, const installOps& ops);
// Removes the ".old" file that the last update left beside the executable; failures are ignored.
void cleanupOldUpdate();
void cleanupOldUpdate(const std::string& exePath);
