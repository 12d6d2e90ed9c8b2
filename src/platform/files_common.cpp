#include "platform/files.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace platform {

namespace {

// Paths are UTF-8 here; std::filesystem would read a plain string in the system's code page.
std::filesystem::path fsPath(const std::string& p) {
  return std::filesystem::path(std::u8string(p.begin(), p.end()));
}

}  // namespace

std::string makeFolder(const std::string& path) {
  std::error_code ec;
  std::filesystem::create_directories(fsPath(path), ec);
  if (ec) return "make folder " + path + ": " + ec.message();
  return {};
}

std::vector<std::string> fileNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(fsPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::u8string n = it->path().filename().u8string();
    names.emplace_back(n.begin(), n.end());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string dirName(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) return {};
  // The root keeps its separator: "C:" alone means the current folder on drive C, "" no folder.
  if (at == 0 || (at == 2 && path[1] == ':')) return path.substr(0, at + 1);
  return path.substr(0, at);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (dir.back() == '/' || dir.back() == '\\') return dir + name;
  return dir + kPathSeparator + name;
}

}  // namespace platform
