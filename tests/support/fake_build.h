// Shared by the installation and process tests: the stand-in build and waiting for its marker.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "platform/env.h"
#include "platform/files.h"
#include "support/stub_client.h"

namespace installtest {

// The bytes of tests/update/fake_build, which writes "relaunched.txt" (its working directory) beside itself.
inline std::optional<std::string> fakeBuild() {
  auto path = platform::getEnv("ZELK_FAKE_BUILD");
  if (!path) return std::nullopt;
  return platform::readFile(stub::hostPath(*path));
}

// Waits up to 20 s for the relaunched build's marker in dir and returns the working directory it wrote.
inline std::optional<std::string> waitForMarker(const std::string& dir) {
  std::string marker = (std::filesystem::path(dir) / "relaunched.txt").string();
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < until) {
    if (auto text = platform::readFile(marker); text && !text->empty()) {
      // Give the program a moment to exit, so its folder can be removed after the test.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      return text;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

inline bool sameFolder(const std::string& a, const std::string& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec);
}

}  // namespace installtest
