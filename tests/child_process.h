// Runs the built program as a child process over pipes, the way a person at
// a terminal or a script would, with a deadline so that a hang fails a test
// instead of stalling it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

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

inline Child startChild(const char *program) {
  // A child that exits early must not take the test down with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) {
      close(fd);
    }
    execl(program, program, static_cast<char *>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  return {pid, in[1], out[0], err[0]};
}

inline int waitForExit(pid_t pid) {
  int raw = 0;
  if (waitpid(pid, &raw, 0) != pid) {
    return -1;
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

using Deadline = std::chrono::steady_clock::time_point;

inline Deadline deadlineIn(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds));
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
  const Deadline deadline = deadlineIn(seconds);
  fcntl(child.input, F_SETFL, O_NONBLOCK);
  std::size_t written = 0;
  if (input.empty()) {
    close(child.input);
    child.input = -1;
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
      const ssize_t put =
          write(child.input, input.data() + written, input.size() - written);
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

inline Finished runProgram(const char *program, std::string_view input,
                           double seconds) {
  return finishChild(startChild(program), input, seconds);
}
