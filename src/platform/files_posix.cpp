#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/files.h"

namespace platform {

const char kPathSeparator = '/';

pathResult exePath() {
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {"", std::string("cannot find executable path: ") + std::strerror(errno)};
  return {std::string(buf, static_cast<size_t>(n)), ""};
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::string writeFile(const std::string& path, const std::string& data) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "open " + path + ": " + std::strerror(errno);
  size_t n = std::fwrite(data.data(), 1, data.size(), f);
  int closeErr = std::fclose(f);
  if (n != data.size() || closeErr != 0) return "write " + path + ": " + std::strerror(errno);
  chmod(path.c_str(), 0755);
  return {};
}

namespace {
std::string syncPath(const std::string& path, int flags, const char* what) {
  int fd = ::open(path.c_str(), flags);
  if (fd < 0) return std::string("open ") + path + ": " + std::strerror(errno);
  std::string err;
  if (::fsync(fd) != 0) err = std::string(what) + " " + path + ": " + std::strerror(errno);
  ::close(fd);
  return err;
}
}  // namespace

std::string flushFile(const std::string& path) {
  return syncPath(path, O_WRONLY, "flush");
}

std::string renameFile(const std::string& from, const std::string& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) return "rename " + from + " " + to + ": " + std::strerror(errno);
  // The rename lives in the folder's entries: sync the folder.
  std::string dir = dirName(to);
  return syncPath(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY, "sync");
}

std::string removeFile(const std::string& path) {
  // unlink, not remove: a folder is never a file to delete, as on Windows.
  if (::unlink(path.c_str()) != 0) return "remove " + path + ": " + std::strerror(errno);
  return {};
}

}  // namespace platform
