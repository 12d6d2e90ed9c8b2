/*
 * Does file work with plain POSIX calls and reports most failures as a line made of the step, the
 * path and the system's message. For a durable replacement the calls go in order: writeFile,
 * flushFile, then renameFile, which also syncs the folder. The private folder functions share
 * folderProblem, so checking and making refuse the same things.
 */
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
  // readlink writes no terminating zero, so the length has to come from its return value.
  return {std::string(buf, static_cast<size_t>(n)), ""};
}

std::optional<std::string> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  // An empty file sets only the fail state of ss, which is not looked at, so it reads as an empty
  // string and not as nullopt.
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::string writeFile(const std::string& path, const std::string& data, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, static_cast<mode_t>(mode));
  if (fd < 0) return "open " + path + ": " + std::strerror(errno);
  // The umask narrows only a new file's mode, and an existing file keeps its own: set it outright.
  std::string err;
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) err = "chmod " + path + ": " + std::strerror(errno);
  // A write may take fewer bytes than offered, so off moves on by what was taken. A result of 0
  // sets no errno, hence EIO; a failed fchmod skips the loop, so no data goes into a file with the
  // wrong mode.
  for (size_t off = 0; err.empty() && off < data.size();) {
    const ssize_t n = ::write(fd, data.data() + off, data.size() - off);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      err = "write " + path + ": " + std::strerror(n < 0 ? errno : EIO);
    else
      off += static_cast<size_t>(n);
  }
  // Some file systems report a failed write only at close; an earlier error is kept, being the
  // first cause.
  if (::close(fd) != 0 && err.empty()) err = "write " + path + ": " + std::strerror(errno);
  return err;
}

namespace {

// Expects the result of lstat: stat would describe a link's target, and the link test could not
// match.
std::string folderProblem(const std::string& path, const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return path + " is a symbolic link: refused";
  if (!S_ISDIR(st.st_mode)) return path + " is not a folder";
  if (st.st_uid != ::geteuid()) return path + " belongs to another user: refused";
  return {};
}

}  // namespace

std::string privateFolderProblem(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? "" : path + ": " + std::strerror(errno);
  return folderProblem(path, st);
}

std::string makePrivateFolder(const std::string& path) {
  // Every missing folder on the way is made for this user alone, as the XDG base folders want theirs.
  for (size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
    // For "/a/b" the parts are "/a" and then "/a/b"; the search starts at 1 to skip the root, and
    // npos makes the last part the whole path.
    const std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return "make folder " + part + ": " + std::strerror(errno);
    if (at == std::string::npos) break;
  }
  struct stat st {};
  // mkdir accepts whatever already had the name, even a file or a link, so the result is judged
  // here.
  if (::lstat(path.c_str(), &st) != 0) return "make folder " + path + ": " + std::strerror(errno);
  if (std::string problem = folderProblem(path, st); !problem.empty()) return problem;
  // Only the owner's bits are kept, 0755 becoming 0700; a folder already closed to others is left
  // alone.
  if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), st.st_mode & 0700) != 0)
    return "chmod " + path + ": " + std::strerror(errno);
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
  // A name without a folder part lies in the current folder. An error from this step comes after
  // the rename has taken effect: `to` is already the new file.
  return syncPath(dir.empty() ? "." : dir, O_RDONLY | O_DIRECTORY, "sync");
}

std::string removeFile(const std::string& path) {
  // unlink, not remove: a folder is never a file to delete, as on Windows.
  if (::unlink(path.c_str()) != 0) return "remove " + path + ": " + std::strerror(errno);
  return {};
}

}  // namespace platform
