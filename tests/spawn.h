// Starting a program as a child process with its standard streams on given
// descriptors, and waiting for it: what the tests that run the program and
// the benchmark share.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

// Starts `argv` with descriptors `in`, `out` and `err` as its standard
// streams. `prepare`, if given, runs in the child just before the program
// starts (to set its environment or limits). The child exits with status 125
// where a descriptor is negative (it could not be opened) or `prepare`
// returns false, and 127 where the program cannot be started. The caller
// makes its other descriptors close-on-exec, so that the program keeps only
// these three. -1 where fork fails.
inline pid_t spawn(const std::vector<std::string> &argv, int in, int out,
                   int err, const std::function<bool()> &prepare = {}) {
  const pid_t pid = fork();
  if (pid != 0) {
    return pid;
  }
  const int streams[3] = {in, out, err};
  for (int fd = 0; fd < 3; ++fd) {
    if (streams[fd] < 0 || dup2(streams[fd], fd) < 0) {
      _exit(125);
    }
  }
  if (prepare && !prepare()) {
    _exit(125);
  }
  std::vector<char *> words;
  words.reserve(argv.size() + 1);
  for (const std::string &word : argv) {
    words.push_back(const_cast<char *>(word.c_str()));
  }
  words.push_back(nullptr);
  execvp(words[0], words.data());
  _exit(127);
}

// The child's exit status, or 128 + the signal that ended it; -1 where it
// cannot be waited for.
inline int waitForExit(pid_t pid) {
  int raw = 0;
  if (pid <= 0 || waitpid(pid, &raw, 0) != pid) {
    return -1;
  }
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}
