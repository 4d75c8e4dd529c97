// Times whole runs of quorvale against the floor (floor.cpp): the least a
// dialogue must do, which reads the same input as cat does, holds the
// longest key three times and writes the same output bytes. Every shape of
// table and of input is timed side by side with it, taking turns, to
// /dev/null and through a pipe into cat, and the medians compared; shapes
// of about the same time a run are timed together, a round of each in
// turn. Each output is first checked against the plain iostream
// yardstick's, where the yardstick can compute it, and peak memory is
// reported for every shape.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "key_with_sum.h"
#include "reference_bucket.h"
#include "seeded_random.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using Command = std::vector<std::string>;

struct Measured {
  double seconds = 0;
  long peakKilobytes = 0;
};

// In a child: becomes `command`, reading descriptor `in` and writing
// descriptor `out` (126 if either could not be opened).
[[noreturn]] void execRedirected(const Command &command, int in, int out) {
  if (in < 0 || out < 0) {
    _exit(126);
  }
  dup2(in, 0);
  dup2(out, 1);
  std::vector<char *> argv;
  for (const std::string &word : command) {
    argv.push_back(const_cast<char *>(word.c_str()));
  }
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void mustSucceed(int status, const Command &command) {
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "benchmark: %s failed\n", command[0].c_str());
    std::exit(1);
  }
}

// Runs `command` with standard input from `inputPath` and standard output to
// `outputPath`.
Measured runOnce(const Command &command, const std::string &inputPath,
                 const std::string &outputPath) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execRedirected(
        command, open(inputPath.c_str(), O_RDONLY),
        open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  mustSucceed(status, command);
  return {elapsed.count(), usage.ru_maxrss};
}

// Runs `command` with standard input from `inputPath`, its standard output
// through a pipe into cat, which writes to /dev/null: the way a large
// listing is looked at, where a reader pays for every byte, as a terminal,
// less or a file does. Times both processes together.
double runPiped(const Command &command, const std::string &inputPath) {
  const auto start = std::chrono::steady_clock::now();
  // Close-on-exec, so that only the ends dup2 puts on 0 and 1 stay open in
  // the two programs, and cat sees the end of its input.
  int link[2];
  if (pipe2(link, O_CLOEXEC) != 0) {
    std::perror("benchmark: pipe");
    std::exit(1);
  }
  const pid_t reader = fork();
  if (reader == 0) {
    execRedirected({"cat"}, link[0], open("/dev/null", O_WRONLY));
  }
  const pid_t writer = fork();
  if (writer == 0) {
    execRedirected(command, open(inputPath.c_str(), O_RDONLY), link[1]);
  }
  close(link[0]);
  close(link[1]);
  for (const pid_t child : {writer, reader}) {
    int status = 0;
    waitpid(child, &status, 0);
    mustSucceed(status, child == writer ? command : Command{"cat"});
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

double median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  return figures[figures.size() / 2];
}

// The median of the rounds' ratios: a round's two runs are next to each
// other, so what the machine does meanwhile weighs on both alike.
double medianRatio(const std::vector<double> &ours,
                   const std::vector<double> &floors) {
  std::vector<double> ratios;
  ratios.reserve(ours.size());
  for (std::size_t round = 0; round < ours.size(); ++round) {
    ratios.push_back(ours[round] / floors[round]);
  }
  return median(ratios);
}

bool sameBytes(const std::string &left, const std::string &right) {
  std::ifstream a(left, std::ios::binary), b(right, std::ios::binary);
  std::vector<char> chunkA(1 << 20), chunkB(1 << 20);
  while (a && b) {
    a.read(chunkA.data(), static_cast<std::streamsize>(chunkA.size()));
    b.read(chunkB.data(), static_cast<std::streamsize>(chunkB.size()));
    if (a.gcount() != b.gcount() ||
        !std::equal(chunkA.begin(), chunkA.begin() + a.gcount(),
                    chunkB.begin())) {
      return false;
    }
  }
  return !a && !b;
}

long long sizeOf(const std::string &path) {
  return static_cast<long long>(
      std::ifstream(path, std::ios::binary | std::ios::ate).tellg());
}

void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// --- shapes ---------------------------------------------------------------

// A dialogue and what the floor and the memory target need to know of it.
struct Shape {
  std::string name;
  std::string input;
  std::size_t longestKey = 0;
  std::size_t storedKeys = 0; // the bytes of every stored key together
  bool yardstick = true;      // whether the yardstick can write its output
};

// `keys` in as many buckets, then the first key again.
Shape dialogueOf(std::string name, std::int32_t M,
                 const std::vector<std::string> &keys) {
  Shape shape{std::move(name), std::to_string(M) + "\n"};
  for (std::size_t n = 0; n < keys.size(); ++n) {
    shape.input += keys[n] + " " + std::to_string(n) + "\n";
    shape.longestKey = std::max(shape.longestKey, keys[n].size());
    shape.storedKeys += keys[n].size();
  }
  shape.input += keys.front() + " 99\n";
  return shape;
}

// Keys in as many different buckets, whose byte sums stay small enough for
// the yardstick's 32-bit arithmetic: one letter repeated, the shortest first
// (sparse), or random letters of random lengths (spread).
std::vector<std::string> distinctKeys(std::int32_t M, std::size_t count,
                                      bool spread) {
  std::vector<std::string> keys;
  std::set<std::int32_t> used;
  Random random(7);
  for (std::size_t length = 1; keys.size() < count; ++length) {
    std::string key(
        spread ? static_cast<std::size_t>(1 + random.below(300)) : length, 'm');
    if (spread) {
      for (char &letter : key) {
        letter = static_cast<char>('a' + random.below(26));
      }
    }
    if (used.insert(referenceBucket(key, M)).second) {
      keys.push_back(key);
    }
  }
  return keys;
}

// A key for every bucket the hash reaches, in ascending order of bucket:
// a table filled as a learner fills it.
std::vector<std::string> everyReachableBucket(std::int32_t M) {
  std::vector<std::int64_t> sumFor(static_cast<std::size_t>(M), 0);
  for (std::int64_t sum = 388; sum < 388 + std::int64_t{M}; ++sum) {
    std::int64_t &first =
        sumFor[static_cast<std::size_t>((sum + 3) * (sum + 3) % M)];
    first = first == 0 ? sum : first;
  }
  std::vector<std::string> keys;
  for (const std::int64_t sum : sumFor) {
    if (sum != 0) {
      keys.push_back(keyWithSum(sum));
    }
  }
  return keys;
}

// Keys of one or two letters, whose buckets are the lowest that keys of
// letters reach: at the front of a large table's listing.
std::vector<std::string> frontKeys(std::size_t count) {
  std::vector<std::string> keys;
  for (char letter = 'a'; letter <= 'z' && keys.size() < count; ++letter) {
    keys.emplace_back(1, letter);
  }
  for (char letter = 'a'; letter <= 'z' && keys.size() < count; ++letter) {
    keys.push_back(std::string("a") + letter);
  }
  return keys;
}

// `count` keys of about `length` bytes of 'k' in as many buckets of M, in
// the order `descending` says: each new one in front of the others.
std::vector<std::string> longKeys(std::int32_t M, std::size_t count,
                                  std::size_t length, bool descending) {
  std::vector<std::pair<std::int32_t, std::size_t>> found;
  std::set<std::int32_t> used;
  for (; found.size() < count; ++length) {
    // A key of `length` k's sums to 107 per byte.
    const auto root = static_cast<std::int64_t>(107 * length + 3) % M;
    const auto bucket = static_cast<std::int32_t>(root * root % M);
    if (used.insert(bucket).second) {
      found.emplace_back(bucket, length);
    }
  }
  if (descending) {
    std::sort(found.rbegin(), found.rend());
  }
  std::vector<std::string> keys;
  keys.reserve(found.size());
  for (const auto &[bucket, keyLength] : found) {
    keys.emplace_back(keyLength, 'k');
  }
  return keys;
}

// One item's worth of input made of `count` bytes of `pattern` repeated.
std::string repeated(const std::string &pattern, std::size_t count) {
  std::string text;
  text.reserve(count);
  while (text.size() < count) {
    text += pattern;
  }
  text.resize(count);
  return text;
}

Shape inputShape(std::string name, std::string input, std::size_t longestKey) {
  Shape shape{std::move(name), std::move(input), longestKey, longestKey};
  shape.yardstick = longestKey < 100000; // its 32-bit sum overflows past that
  return shape;
}

// Each shape is made only when it is measured, so that this process, of
// which every child starts as a copy, never holds more than one input.
using MakeShape = std::function<Shape()>;

// Shapes of about the same time a run, timed together (see groups).
struct Group {
  int rounds;
  std::vector<MakeShape> shapes;
};

Shape withoutYardstick(Shape shape) {
  shape.yardstick = false;
  return shape;
}

// Shapes are timed in groups of about the same time a run, a round of each
// in turn, so that a busy few seconds of the machine fall on a few rounds of
// each shape instead of on most rounds of one. Under CI's load, 11 rounds of
// the filled table of 2,003 buckets, timed alone, gave it 0.52 to 1.04
// through a pipe in five runs in a row, and 51 rounds 0.50 to 0.52 in four;
// 100 keys of 65,600 bytes came to 0.99 in 11 rounds, where a quiet machine
// gives it 0.40 to 0.46. The input shapes take a few milliseconds a run,
// where a run's own noise is large: 151 rounds; a key of 30 MB takes a tenth
// of a second, fewer.
std::vector<Group> groups() {
  Group largeListings = {
      21,
      {
          [] {
            return dialogueOf("sparse, 2,000,000 buckets, 30 keys", 2000000,
                              distinctKeys(2000000, 30, false));
          },
          [] {
            return dialogueOf("spread, 20,011 buckets, 2,000 keys", 20011,
                              distinctKeys(20011, 2000, true));
          },
          [] {
            return dialogueOf("spread, 200,003 buckets, 500 keys", 200003,
                              distinctKeys(200003, 500, true));
          },
          [] {
            return dialogueOf("50 insertions at the front, 772,000 buckets",
                              772000, frontKeys(50));
          },
          [] {
            return withoutYardstick(
                dialogueOf("100 keys of 65,600 bytes, 200,003 buckets", 200003,
                           longKeys(200003, 100, 65600, false)));
          },
          [] {
            return withoutYardstick(
                dialogueOf("300 keys of 30 kB back to front, 4,093 buckets",
                           4093, longKeys(4093, 300, 30000, true)));
          },
      }};
  // Seconds a run and 5.1 GB of output: timed alone.
  Group largest = {5, {[] {
                     return dialogueOf("filled, 20,011 buckets", 20011,
                                       everyReachableBucket(20011));
                   }}};
  Group smallListings = {
      51,
      {
          [] {
            return dialogueOf("filled, 2,003 buckets", 2003,
                              everyReachableBucket(2003));
          },
          [] {
            return dialogueOf("two listings, 772,000 buckets", 772000,
                              frontKeys(2));
          },
          [] {
            return dialogueOf("three listings, 772,000 buckets", 772000,
                              frontKeys(3));
          },
          [] {
            return dialogueOf("ten listings, 772,000 buckets", 772000,
                              frontKeys(10));
          },
      }};
  for (const std::int32_t M : {200003, 772000, 800011, 2000003}) {
    smallListings.shapes.emplace_back([M] {
      return dialogueOf("one listing, " + std::to_string(M) + " buckets", M,
                        {"m"});
    });
  }
  Group fiftyMegabytes{151, {}}, megabyteKeys{15, {}};
  constexpr std::size_t fifty = 50000000, thirty = 30000000;
  static const std::string blanks = " \t\n\v\f\r";
  static const char *const blankNames[] = {"spaces",     "tabs",
                                           "newlines",   "vertical tabs",
                                           "form feeds", "carriage returns"};
  for (std::size_t n = 0; n < blanks.size(); ++n) {
    fiftyMegabytes.shapes.emplace_back([n] {
      return inputShape(
          std::string("50 MB of ") + blankNames[n],
          "10\n" + repeated(blanks.substr(n, 1), fifty) + "cat 1\n", 3);
    });
  }
  fiftyMegabytes.shapes.emplace_back([] {
    return inputShape("50 MB of space-newline pairs",
                      "10\n" + repeated(" \n", fifty) + "cat 1\n", 3);
  });
  fiftyMegabytes.shapes.emplace_back([] {
    return inputShape("50 MB of all six blanks in turn",
                      "10\n" + repeated(blanks, fifty) + "cat 1\n", 3);
  });
  fiftyMegabytes.shapes.emplace_back([] {
    // No period for the reader to find: every block takes the exact test.
    Random random(11);
    std::string mixed(fifty, ' ');
    for (char &byte : mixed) {
      byte = blanks[static_cast<std::size_t>(random.below(6))];
    }
    return inputShape("50 MB of the six blanks in random order",
                      "10\n" + mixed + "cat 1\n", 3);
  });
  fiftyMegabytes.shapes.emplace_back([] {
    return inputShape("a value of 50,000,000 leading zeros",
                      "10\ncat " + repeated("0", fifty) + "5\n", 3);
  });
  fiftyMegabytes.shapes.emplace_back([] {
    return inputShape("a value of 50,000,000 digits",
                      "10\ncat " + repeated("1", fifty) + "\n", 3);
  });
  megabyteKeys.shapes.emplace_back([] {
    return inputShape("one key of 1 MB, 1 bucket",
                      "1\n" + repeated("k", 1000000) + " 1\n", 1000000);
  });
  megabyteKeys.shapes.emplace_back([] {
    return inputShape("one key of 30 MB, 10 buckets",
                      "10\n" + repeated("k", thirty) + " 1\n", thirty);
  });
  megabyteKeys.shapes.emplace_back([] {
    std::string controls = repeated("k", 1000);
    controls[300] = '\x01';
    controls[700] = '\x1F';
    return inputShape("one key of 30 MB, two control bytes in 1,000",
                      "10\n" + repeated(controls, thirty) + " 1\n", thirty);
  });
  megabyteKeys.shapes.emplace_back([] {
    return inputShape("one key of 30 MB, bytes from 0x80 up",
                      "10\n" + repeated("k\xC3\xA9\xFF", thirty) + " 1\n",
                      thirty);
  });
  return {std::move(largeListings), std::move(largest),
          std::move(smallListings), std::move(fiftyMegabytes),
          std::move(megabyteKeys)};
}

// --- timing ---------------------------------------------------------------

bool allMet = true;

const char *verdict(bool met) {
  allMet = allMet && met;
  return met ? "meets target" : "MISSES target";
}

struct Programs {
  std::string quorvale, yardstick, floor;
};

// A shape ready to be timed: its input written and its output checked.
struct Timed {
  Shape shape;
  std::string input, ours; // the files
  long long inputBytes = 0, outputBytes = 0;
  std::vector<double> alone, floorAlone, piped, floorPiped;
  long peak = 0;
};

// Writes the shape's input as file `index` of `dir` and checks Quorvale's
// output against the yardstick's.
Timed prepare(Shape shape, const Programs &programs, const std::string &dir,
              std::size_t index) {
  Timed timed;
  const std::string prefix = dir + "/" + std::to_string(index);
  timed.input = prefix + ".in";
  timed.ours = prefix + ".out";
  const std::string theirs = prefix + ".yardstick";
  writeText(timed.input, shape.input);
  timed.inputBytes = static_cast<long long>(shape.input.size());
  std::string().swap(shape.input);
  runOnce({programs.quorvale}, timed.input, timed.ours);
  if (shape.yardstick) {
    runOnce({programs.yardstick}, timed.input, theirs);
    if (!sameBytes(timed.ours, theirs)) {
      std::fprintf(stderr, "benchmark: %s: quorvale and the yardstick differ\n",
                   shape.name.c_str());
      std::exit(1);
    }
    std::remove(theirs.c_str());
  }
  timed.outputBytes = sizeOf(timed.ours);
  timed.shape = std::move(shape);
  return timed;
}

// One round: quorvale and the floor side by side, taking turns, to
// /dev/null and through a pipe.
void timeRound(Timed &timed, const Programs &programs) {
  const Command floorCommand = {programs.floor, timed.ours,
                                std::to_string(timed.shape.longestKey)};
  const Measured run = runOnce({programs.quorvale}, timed.input, "/dev/null");
  timed.alone.push_back(run.seconds);
  timed.peak = std::max(timed.peak, run.peakKilobytes);
  timed.floorAlone.push_back(
      runOnce(floorCommand, timed.input, "/dev/null").seconds);
  timed.piped.push_back(runPiped({programs.quorvale}, timed.input));
  timed.floorPiped.push_back(runPiped(floorCommand, timed.input));
}

void report(const Timed &timed, int rounds) {
  const Shape &shape = timed.shape;
  const double toNull = medianRatio(timed.alone, timed.floorAlone);
  const double throughPipe = medianRatio(timed.piped, timed.floorPiped);
  const double pipeTarget = timed.outputBytes > timed.inputBytes ? 1.0 : 1.25;
  const double peakMiB = static_cast<double>(timed.peak) / 1024.0;
  const double memoryTarget =
      16.0 + static_cast<double>(shape.storedKeys + 2 * shape.longestKey) /
                 (1024.0 * 1024.0);
  std::printf("%s (%lld bytes in, %lld out%s): quorvale %.2f ms, floor %.2f "
              "ms; quorvale / floor %.2f to /dev/null (target at most 1.25), "
              "%.2f through a pipe (target at most %.2f), %d rounds; peak "
              "memory %.1f MiB (target at most %.1f): %s\n",
              shape.name.c_str(), timed.inputBytes, timed.outputBytes,
              shape.yardstick ? ", as the yardstick's" : "",
              median(timed.alone) * 1000, median(timed.floorAlone) * 1000,
              toNull, throughPipe, pipeTarget, rounds, peakMiB, memoryTarget,
              verdict(toNull <= 1.25 && throughPipe <= pipeTarget &&
                      peakMiB <= memoryTarget));
  std::fflush(stdout);
}

// Times the group's shapes whose name holds `only` (all where it is null),
// a round of each in turn.
void measure(const Group &group, const char *only, const Programs &programs,
             const std::string &dir) {
  std::vector<Timed> timed;
  for (const MakeShape &make : group.shapes) {
    Shape shape = make();
    if (only == nullptr || shape.name.find(only) != std::string::npos) {
      timed.push_back(prepare(std::move(shape), programs, dir, timed.size()));
    }
  }
  // What this process has freed, the inputs made for the group included,
  // goes back to the system, or the children, copies of it until they
  // start, would count it as theirs.
  malloc_trim(0);
  for (int round = 0; round < group.rounds; ++round) {
    for (Timed &each : timed) {
      timeRound(each, programs);
    }
  }
  for (const Timed &each : timed) {
    report(each, group.rounds);
    std::remove(each.ours.c_str());
    std::remove(each.input.c_str());
  }
}

// A dense table whose listing is too large to keep whole, listed by the
// table's own functions (the dense-listing program), since a dialogue would
// list it 46,000 times: what 30 listings add to one, against what cat takes
// to copy 30 listings' bytes. Reported.
void measureDenseListing(const std::string &denseListing,
                         const std::string &dir) {
  const int rounds = 7, listings = 30;
  const std::string copiesPath = dir + "/dense.out";
  runOnce({denseListing, std::to_string(listings)}, "/dev/null", copiesPath);
  std::vector<double> once, more, cat, catNothing;
  for (int round = 0; round < rounds; ++round) {
    once.push_back(
        runOnce({denseListing, "1"}, "/dev/null", "/dev/null").seconds);
    more.push_back(runOnce({denseListing, std::to_string(listings + 1)},
                           "/dev/null", "/dev/null")
                       .seconds);
    cat.push_back(
        runOnce({"cat", copiesPath}, "/dev/null", "/dev/null").seconds);
    catNothing.push_back(runOnce({"cat"}, "/dev/null", "/dev/null").seconds);
  }
  std::remove(copiesPath.c_str());
  const double listing = (median(more) - median(once)) / listings;
  const double copy = (median(cat) - median(catNothing)) / listings;
  std::printf("dense table past what is kept, 800,011 buckets and 46,000 "
              "pairs: a listing %.2f ms, cat copying one %.2f ms: %.2f "
              "(%d rounds; reported)\n",
              listing * 1000, copy * 1000, listing / copy, rounds);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 5) {
    std::fprintf(stderr,
                 "usage: benchmark QUORVALE YARDSTICK FLOOR DENSE-LISTING\n");
    return 2;
  }
  const Programs programs = {argv[1], argv[2], argv[3]};
  const std::string denseListing = argv[4];
  const char *only = std::getenv("QUORVALE_BENCH_ONLY"); // a part of a name

  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                    "/quorvale-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("benchmark: mkdtemp");
    return 1;
  }
  if (only == nullptr) {
    // At the largest bucket count one listing is 31.1 GB: one insertion,
    // then the same key again. Memory must not grow with the bucket count.
    const std::string largest = dir + "/largest.in";
    writeText(largest, "2147483647\nm 1\nm 2\n");
    const Measured huge = runOnce({programs.quorvale}, largest, "/dev/null");
    std::printf("peak memory at M = 2147483647, one full listing: %.1f MiB in "
                "%.1f s (target at most 16): %s\n",
                static_cast<double>(huge.peakKilobytes) / 1024.0, huge.seconds,
                verdict(huge.peakKilobytes <= 16L * 1024));
    std::remove(largest.c_str());
  }
  for (const Group &group : groups()) {
    measure(group, only, programs, dir);
  }
  if (only == nullptr) {
    measureDenseListing(denseListing, dir);
  }
  rmdir(dir.c_str());
  if (!allMet) {
    std::printf("benchmark: a target was missed\n");
    return 1;
  }
  return 0;
}
