#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/process.h"

namespace platform {

std::string startProcess(const std::string& exe, const std::string& workDir) {
  // The exec error travels back through a close-on-exec pipe: a successful exec closes it empty.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return "start " + exe + ": " + std::strerror(errno);
  pid_t child = fork();
  if (child < 0) {
    int err = errno;
    close(fds[0]);
    close(fds[1]);
    return "start " + exe + ": " + std::strerror(err);
  }
  if (child == 0) {
    // A second fork leaves the program as an orphan that init reaps, so the caller never waits.
    close(fds[0]);
    pid_t grandchild = fork();
    if (grandchild != 0) _exit(grandchild < 0 ? 1 : 0);
    int err = 0;
    if (!workDir.empty() && chdir(workDir.c_str()) != 0) {
      err = errno;
    } else {
      char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
      execv(exe.c_str(), argv);
      err = errno;
    }
    ssize_t put = write(fds[1], &err, sizeof err);
    (void)put;
    _exit(127);
  }
  close(fds[1]);
  int status = 0;
  waitpid(child, &status, 0);
  int err = 0;
  ssize_t got;
  do {
    got = read(fds[0], &err, sizeof err);
  } while (got < 0 && errno == EINTR);
  close(fds[0]);
  if (got == static_cast<ssize_t>(sizeof err)) return "start " + exe + ": " + std::strerror(err);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "start " + exe + ": cannot fork";
  return {};
}

}  // namespace platform
