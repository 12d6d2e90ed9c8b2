#include "platform/files.h"

namespace platform {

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
