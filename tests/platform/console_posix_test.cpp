// The command's writer against signals: a large document written to a slow reader while signals
// keep interrupting the write arrives whole.
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/console.h"

TEST(ConsoleWriter, SignalsDuringASlowWriteLoseNothing) {
  // A handler without SA_RESTART, as Ctrl+C's is: a write it interrupts before any byte went out
  // fails with EINTR.
  struct sigaction quiet {
  }, old{};
  quiet.sa_handler = [](int) {};
  sigemptyset(&quiet.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &quiet, &old), 0);
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  std::fflush(stdout);
  const int savedOut = dup(STDOUT_FILENO);
  dup2(pipeFds[1], STDOUT_FILENO);
  close(pipeFds[1]);

  std::string doc;
  for (int i = 0; doc.size() < (4u << 20); i++) doc += "{\"hop\": " + std::to_string(i) + ", \"owner\": \"x\"},\n";
  std::string got;
  std::thread reader([&] {
    char buf[4096];
    for (ssize_t n; (n = read(pipeFds[0], buf, sizeof buf)) > 0;) {
      got.append(buf, static_cast<size_t>(n));
      usleep(100);  // a slow reader: the pipe stays full and the writer waits
    }
  });
  std::atomic<bool> written{false};
  const pthread_t writer = pthread_self();
  std::thread signaller([&] {
    while (!written) {
      pthread_kill(writer, SIGUSR1);
      usleep(50);
    }
  });
  platform::writeOut(doc);
  written = true;
  signaller.join();
  dup2(savedOut, STDOUT_FILENO);  // the pipe's last writer goes: the reader sees its end
  close(savedOut);
  reader.join();
  close(pipeFds[0]);
  sigaction(SIGUSR1, &old, nullptr);
  EXPECT_EQ(got.size(), doc.size());
  EXPECT_TRUE(got == doc) << "the bytes differ";
}
