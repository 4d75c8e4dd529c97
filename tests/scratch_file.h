// A file of a test's own, to write and read back, removed when it goes out
// of scope. Not std::tmpfile(): under Wine that fails now and then while
// other test processes run beside it, so the name here is this process's
// own, in the working folder.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <string>

class ScratchFile {
public:
  ScratchFile()
      : name("scratch-" + std::to_string(getpid()) + "-" +
             std::to_string(count())),
        file(std::fopen(name.c_str(), "w+b")) {}
  ScratchFile(const ScratchFile &) = delete;
  ScratchFile &operator=(const ScratchFile &) = delete;
  ~ScratchFile() {
    if (file != nullptr) {
      std::fclose(file);
    }
    std::remove(name.c_str());
  }

  // Null where it could not be made.
  std::FILE *stream() const { return file; }

private:
  static int count() {
    static int made = 0;
    return made++;
  }
  std::string name;
  std::FILE *file;
};
