// Runs the built program as a child process over pipes, the way a person at
// a terminal or a script would, with a deadline so that a hang fails a test
// instead of stalling it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "spawn.h"

struct Child {
  pid_t pid = -1;
  int input = -1;  // the child's standard input
  int output = -1; // its standard output
  int errors = -1; // its standard error
};

struct Finished {
  std::string output;
  std::string errors;
  int status = -1; // exit status, or 128 + signal number
  bool timedOut = false;
};

inline void closeAll(std::initializer_list<int> fds) {
  for (const int fd : fds) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

// The program's standard input may close before all of it is written (the
// program ended early). That must fail the write with EPIPE, not kill the
// test with SIGPIPE: the signal is blocked around the write, and one raised
// by it is taken before the mask is restored. The rest of the test process,
// and every child it starts, keeps SIGPIPE as it was.
inline ssize_t writeToChild(int fd, const char *bytes, std::size_t count) {
  sigset_t pipeSignal, previous;
  sigemptyset(&pipeSignal);
  sigaddset(&pipeSignal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
  const ssize_t written = write(fd, bytes, count);
  if (written < 0 && errno == EPIPE) {
    const timespec noWait{0, 0};
    sigtimedwait(&pipeSignal, nullptr, &noWait);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

struct ChildOptions {
  // Non-zero: the size the pipe of its standard output starts with.
  int outputPipeSize = 0;
  // Standard input from this file instead of a pipe: then every run reads
  // in the same steps, as a fault that fails the Nth read needs.
  const char *inputFile = nullptr;
  // Runs in the child just before the program is started (to set its
  // environment or limits); the child exits with status 125 if it returns
  // false.
  std::function<bool()> prepare;
  // Standard output to this file instead of a pipe, for output too large to
  // collect.
  const char *outputFile = nullptr;
};

// The words that start `program`: the program, or, in a cross build, the
// emulator that runs it (QUORVALE_EMULATOR, its words separated by spaces,
// such as "qemu-aarch64-static -L /usr/aarch64-linux-gnu") and then the
// program.
inline std::vector<std::string> programWords(const char *program) {
  std::vector<std::string> words;
  const std::string_view emulator = QUORVALE_EMULATOR;
  for (std::size_t at = 0; at < emulator.size();) {
    const std::size_t end = std::min(emulator.find(' ', at), emulator.size());
    if (end != at) {
      words.emplace_back(emulator.substr(at, end - at));
    }
    at = end + 1;
  }
  words.emplace_back(program);
  return words;
}

// A Child with pid -1 when the pipes or the process could not be made.
inline Child startChild(const char *program, const ChildOptions &options = {}) {
  int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
  const bool piped = options.inputFile == nullptr;
  const bool outputPiped = options.outputFile == nullptr;
  if ((piped && pipe2(in, O_CLOEXEC) != 0) ||
      (outputPiped && pipe2(out, O_CLOEXEC) != 0) ||
      pipe2(err, O_CLOEXEC) != 0 ||
      (options.outputPipeSize != 0 &&
       fcntl(out[0], F_SETPIPE_SZ, options.outputPipeSize) !=
           options.outputPipeSize)) {
    closeAll({in[0], in[1], out[0], out[1], err[0], err[1]});
    return {};
  }
  if (!piped) {
    in[0] = open(options.inputFile, O_RDONLY | O_CLOEXEC);
  }
  if (!outputPiped) {
    out[1] = open(options.outputFile, O_WRONLY | O_CLOEXEC);
  }
  const pid_t pid =
      spawn(programWords(program), in[0], out[1], err[1], options.prepare);
  closeAll({in[0], out[1], err[1]});
  if (pid < 0) {
    closeAll({in[1], out[0], err[0]});
    return {};
  }
  return {pid, in[1], out[0], err[0]};
}

// A dialogue test that fails an assertion returns before it finishes its
// child, which would then wait for input, or spin, long after the test: a
// child started through this is killed and reaped when it goes out of scope
// unless finishChild(running, ...) has taken it.
struct RunningChild {
  Child child;
  explicit RunningChild(const Child &started) : child(started) {}
  RunningChild(const RunningChild &) = delete;
  RunningChild &operator=(const RunningChild &) = delete;
  ~RunningChild() {
    if (child.pid > 0) {
      kill(child.pid, SIGKILL);
      waitForExit(child.pid);
      closeAll({child.input, child.output, child.errors});
    }
  }
};

using Deadline = std::chrono::steady_clock::time_point;

// A deadline is there to end a run that hangs, not to time one: under an
// emulator, which runs the program many times slower, each is ten times as
// long.
inline Deadline deadlineIn(double seconds) {
  const double slowdown = std::string_view(QUORVALE_EMULATOR).empty() ? 1 : 10;
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds * slowdown));
}

inline int millisecondsLeft(Deadline deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
  return left > 0 ? static_cast<int>(left) : 0;
}

// Appends whatever the child writes to `seen` until `seen` ends with
// `suffix`. False when the child closes its output or the deadline passes
// first.
inline bool readUntil(const Child &child, std::string &seen,
                      std::string_view suffix, double seconds) {
  const Deadline deadline = deadlineIn(seconds);
  while (seen.size() < suffix.size() ||
         seen.compare(seen.size() - suffix.size(), suffix.size(), suffix) !=
             0) {
    pollfd ready{child.output, POLLIN, 0};
    const int wait = millisecondsLeft(deadline);
    if (wait == 0 || poll(&ready, 1, wait) <= 0) {
      return false;
    }
    char chunk[65536];
    const ssize_t got = read(child.output, chunk, sizeof chunk);
    if (got <= 0) {
      return false;
    }
    seen.append(chunk, static_cast<std::size_t>(got));
  }
  return true;
}

// Feeds `input` to the child, closes its standard input and collects both of
// its output streams until it exits; kills it at the deadline.
inline Finished finishChild(Child child, std::string_view input,
                            double seconds) {
  Finished finished;
  if (child.pid <= 0) {
    return finished;
  }
  const Deadline deadline = deadlineIn(seconds);
  std::size_t written = 0;
  if (child.input >= 0 && input.empty()) {
    close(child.input);
    child.input = -1;
  }
  if (child.input >= 0) {
    fcntl(child.input, F_SETFL, O_NONBLOCK);
  }
  while (child.output >= 0 || child.errors >= 0) {
    pollfd fds[3] = {{child.input, POLLOUT, 0},
                     {child.output, POLLIN, 0},
                     {child.errors, POLLIN, 0}};
    const int wait = millisecondsLeft(deadline);
    if (wait == 0 || poll(fds, 3, wait) <= 0) {
      finished.timedOut = true;
      kill(child.pid, SIGKILL);
      break;
    }
    if (fds[0].revents != 0) {
      const ssize_t put = writeToChild(child.input, input.data() + written,
                                       input.size() - written);
      if (put > 0) {
        written += static_cast<std::size_t>(put);
      }
      if (put < 0 || written == input.size()) {
        close(child.input);
        child.input = -1;
      }
    }
    for (int stream = 1; stream < 3; ++stream) {
      if (fds[stream].revents == 0) {
        continue;
      }
      int &fd = stream == 1 ? child.output : child.errors;
      std::string &text = stream == 1 ? finished.output : finished.errors;
      char chunk[65536];
      const ssize_t got = read(fd, chunk, sizeof chunk);
      if (got > 0) {
        text.append(chunk, static_cast<std::size_t>(got));
      } else {
        close(fd);
        fd = -1;
      }
    }
  }
  for (int fd : {child.input, child.output, child.errors}) {
    if (fd >= 0) {
      close(fd);
    }
  }
  finished.status = waitForExit(child.pid);
  return finished;
}

// Takes the child from `running`, so that it is not killed again.
inline Finished finishChild(RunningChild &running, std::string_view input,
                            double seconds) {
  const Child child = running.child;
  running.child = Child{};
  return finishChild(child, input, seconds);
}

inline Finished runProgram(const char *program, std::string_view input,
                           double seconds) {
  return finishChild(startChild(program), input, seconds);
}
