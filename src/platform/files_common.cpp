#include "platform/files.h"

namespace platform {

std::string dirName(const std::string& path) {
  size_t at = path.find_last_of("/\\");
  if (at == std::string::npos) return {};
  return path.substr(0, at);
}

std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
#ifdef _WIN32
  return dir + "\\" + name;
#else
  return dir + "/" + name;
#endif
}

}  // namespace platform
