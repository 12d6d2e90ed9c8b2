#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"

namespace platform {

namespace {

std::atomic<bool>* interruptFlag = nullptr;

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    // A signal (Ctrl+C) that arrives while a slow reader keeps the write waiting interrupts it
    // before anything is written: that is no closed pipe, so write again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed pipe: nobody is reading any more
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void onSigint(int) {
  if (interruptFlag->exchange(true)) _exit(130);
}

}  // namespace

std::vector<std::string> programArgs(int argc, char** argv) {
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void prepareConsole() {
  // A reader that goes away (| head) must not kill the run before it reports.
  signal(SIGPIPE, SIG_IGN);
}

bool stdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

void writeOut(std::string_view bytes) {
  writeAll(STDOUT_FILENO, bytes);
}

void writeErr(std::string_view bytes) {
  writeAll(STDERR_FILENO, bytes);
}

std::string_view lineEnd() {
  return "\n";
}

void catchInterrupt(std::atomic<bool>& flag) {
  interruptFlag = &flag;
  struct sigaction sa {};
  sa.sa_handler = onSigint;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
}

}  // namespace platform
