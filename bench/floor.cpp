// The floor the benchmark holds Quorvale to: the least that a dialogue must
// do. It reads all of standard input as cat does, holds the longest key
// three times, as the dialogue must (the key read, the hash's own copy of
// it, the stored entry), and writes the dialogue's output, which it is given
// as a file, as cat does: each output byte is put in a buffer once, as the
// dialogue must put it, and written from there. It is a C++ program, so that it
// loads the C++ runtime the way the build under test does: linked in, or
// shared. Usage: floor OUTPUT LONGEST-KEY-BYTES < input > output
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr std::size_t chunk = std::size_t{1} << 17;
char buffer[chunk];

// Copies `from` to `to` until the end; false where a read or write fails.
bool copy(int from, int to) {
  for (;;) {
    const ssize_t got = read(from, buffer, chunk);
    if (got <= 0) {
      return got == 0;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t written =
          to < 0
              ? got - done
              : write(to, buffer + done, static_cast<std::size_t>(got - done));
      if (written <= 0) {
        return false;
      }
      done += written;
    }
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fputs("usage: floor OUTPUT LONGEST-KEY-BYTES < input > output\n",
               stderr);
    return 2;
  }
  const std::size_t longest = std::strtoull(argv[2], nullptr, 10);
  // Three copies, each written once, as the key's bytes are.
  std::string key(longest, 'k');
  // NOLINTBEGIN(performance-unnecessary-copy-initialization): the copies are
  // what the floor is for.
  const std::string hashed = key;
  const std::string stored = hashed;
  // NOLINTEND(performance-unnecessary-copy-initialization)
  const int output = open(argv[1], O_RDONLY);
  const bool done = output >= 0 && copy(STDIN_FILENO, -1) &&
                    copy(output, STDOUT_FILENO) &&
                    stored.size() + key.size() == 2 * longest;
  return done ? 0 : 1;
}
