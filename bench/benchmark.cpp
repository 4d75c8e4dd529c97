// Times whole runs of quorvale against the floor (floor.cpp): the least a
// dialogue must do, which reads the same input as cat does, holds the
// longest key three times and writes the same output bytes. Every shape of
// table and of input (the table `shapes`) is timed side by side with it,
// taking turns, to /dev/null and through a pipe into cat, and the medians
// compared; shapes of the same number of rounds are timed together, a round
// of each in turn. Each output is first checked against the plain iostream
// yardstick's, where the yardstick can compute it, and peak memory is
// reported for every shape. Given another build of quorvale (BESIDE), it
// times that build in the same rounds, checks that it writes the same
// bytes, and reports the median of the pairs' ratios, new to BESIDE, with
// their spread: an A/B run of two builds under the same load. Where
// QUORVALE is a WebAssembly build's quorvale.js and FLOOR the floor built by
// em++ (floor.js), Node.js runs both, and memory is reported beyond the
// floor's; the one-listing memory check of 2,147,483,647 buckets and the
// dense listing, which are the native build's, are left out.
//
// Its parts: running and comparing (first), how the inputs are made, the
// shapes (the table of rows, with their targets), timing (rounds, reports
// and the groups), then main.
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "key_with_sum.h"
#include "reference_bucket.h"
#include "seeded_random.h"
#include "spawn.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

using Command = std::vector<std::string>;

struct Measured {
  double seconds = 0;
  long peakKilobytes = 0;
};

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
  const int in = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int out =
      open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const pid_t pid = spawn(command, in, out, STDERR_FILENO);
  close(in);
  close(out);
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
  int link[2];
  if (pipe2(link, O_CLOEXEC) != 0) {
    std::perror("benchmark: pipe");
    std::exit(1);
  }
  const int in = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const pid_t reader = spawn({"cat"}, link[0], null, STDERR_FILENO);
  const pid_t writer = spawn(command, in, link[1], STDERR_FILENO);
  for (const int fd : {in, null, link[0], link[1]}) {
    close(fd);
  }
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

std::vector<double> ratiosOf(const std::vector<double> &ours,
                             const std::vector<double> &theirs) {
  std::vector<double> ratios;
  ratios.reserve(ours.size());
  for (std::size_t round = 0; round < ours.size(); ++round) {
    ratios.push_back(ours[round] / theirs[round]);
  }
  std::sort(ratios.begin(), ratios.end());
  return ratios;
}

// The median of the rounds' ratios: a round's runs are next to each other,
// so what the machine does meanwhile weighs on them alike.
double medianRatio(const std::vector<double> &ours,
                   const std::vector<double> &theirs) {
  return median(ratiosOf(ours, theirs));
}

// The median of the rounds' ratios and, in brackets, their middle half: the
// first quartile to the third.
std::string ratioWithSpread(const std::vector<double> &ours,
                            const std::vector<double> &theirs) {
  const std::vector<double> ratios = ratiosOf(ours, theirs);
  char text[64];
  std::snprintf(text, sizeof text, "%.2f (%.2f-%.2f)",
                ratios[ratios.size() / 2], ratios[ratios.size() / 4],
                ratios[ratios.size() * 3 / 4]);
  return text;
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

// --- how the inputs are made ---------------------------------------------

// A dialogue and what the floor and the memory target need to know of it.
struct Shape {
  std::string input;
  std::size_t longestKey = 0;
  std::size_t storedKeys = 0; // the bytes of every stored key together
  bool yardstick = true;      // whether the yardstick can write its output
};

// `keys` in as many buckets, then the first key again.
Shape dialogueOf(std::int32_t M, const std::vector<std::string> &keys) {
  Shape shape{std::to_string(M) + "\n"};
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
Shape filled(std::int32_t M) {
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
  return dialogueOf(M, keys);
}

// Keys of one or two letters, whose buckets are the lowest that keys of
// letters reach: at the front of a large table's listing.
Shape atTheFront(std::int32_t M, std::size_t count) {
  std::vector<std::string> keys;
  for (char letter = 'a'; letter <= 'z' && keys.size() < count; ++letter) {
    keys.emplace_back(1, letter);
  }
  for (char letter = 'a'; letter <= 'z' && keys.size() < count; ++letter) {
    keys.push_back(std::string("a") + letter);
  }
  return dialogueOf(M, keys);
}

// `count` keys of about `length` bytes of 'k' in as many buckets of M, in
// the order `descending` says: each new one in front of the others. The
// yardstick's 32-bit sum cannot hash them.
Shape longKeys(std::int32_t M, std::size_t count, std::size_t length,
               bool descending) {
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
  Shape shape = dialogueOf(M, keys);
  shape.yardstick = false;
  return shape;
}

// `count` bytes of `pattern` repeated.
std::string repeated(const std::string &pattern, std::size_t count) {
  std::string text;
  text.reserve(count);
  while (text.size() < count) {
    text += pattern;
  }
  text.resize(count);
  return text;
}

Shape inputShape(std::string input, std::size_t longestKey) {
  Shape shape{std::move(input), longestKey, longestKey};
  shape.yardstick = longestKey < 100000; // its 32-bit sum overflows past that
  return shape;
}

constexpr std::size_t fifty = 50000000, thirty = 30000000;

// 50 MB of `blanks` repeated between the bucket count and the one pair.
Shape blankRun(const std::string &blanks) {
  return inputShape("10\n" + repeated(blanks, fifty) + "cat 1\n", 3);
}

// The six blanks in no order: every block holds several kinds.
Shape blanksInRandomOrder() {
  const std::string blanks = " \t\n\v\f\r";
  Random random(11);
  std::string mixed(fifty, ' ');
  for (char &byte : mixed) {
    byte = blanks[static_cast<std::size_t>(random.below(6))];
  }
  return inputShape("10\n" + mixed + "cat 1\n", 3);
}

// One key of `bytes` bytes, `pattern` repeated, in M buckets.
Shape oneKey(std::int32_t M, const std::string &pattern, std::size_t bytes) {
  return inputShape(
      std::to_string(M) + "\n" + repeated(pattern, bytes) + " 1\n", bytes);
}

std::string kilobyteOfKeyWithTwoControls() {
  std::string controls = repeated("k", 1000);
  controls[300] = '\x01';
  controls[700] = '\x1F';
  return controls;
}

// --- the shapes -----------------------------------------------------------

// The target through a pipe: where the output outweighs the input, the
// program must write it as fast as the floor, which only copies it; where
// the input does, it must look at every byte the floor only reads.
constexpr double writing = 1.00, reading = 1.25;

// Shapes of the same number of rounds are timed together, a round of each
// in turn, so that a busy few seconds of the machine fall on a few rounds of
// each shape instead of on most rounds of one; the rounds are as many as a
// group's time allows. Under CI's load, 11 rounds of the filled table of
// 2,003 buckets gave it 0.52 to 1.04 through a pipe in five runs in a row,
// and 51 rounds 0.50 to 0.52 in four.
struct ShapeRow {
  int rounds;
  const char *name;
  Shape (*make)(); // made only when it is measured: see measure
  double pipeTarget;
};

const ShapeRow shapes[] = {
    // Listings of tens of milliseconds.
    {21, "sparse, 2,000,000 buckets, 30 keys",
     [] { return dialogueOf(2000000, distinctKeys(2000000, 30, false)); },
     writing},
    {21, "sparse, 200,003 buckets, 50 keys",
     [] { return dialogueOf(200003, distinctKeys(200003, 50, false)); },
     writing},
    {21, "spread, 20,011 buckets, 2,000 keys",
     [] { return dialogueOf(20011, distinctKeys(20011, 2000, true)); },
     writing},
    {21, "spread, 200,003 buckets, 500 keys",
     [] { return dialogueOf(200003, distinctKeys(200003, 500, true)); },
     writing},
    {21, "50 insertions at the front, 772,000 buckets",
     [] { return atTheFront(772000, 50); }, writing},
    {21, "100 keys of 65,600 bytes, 200,003 buckets",
     [] { return longKeys(200003, 100, 65600, false); }, writing},
    {21, "300 keys of 30 kB back to front, 4,093 buckets",
     [] { return longKeys(4093, 300, 30000, true); }, writing},
    // Seconds a run and 5.1 GB of output: timed alone.
    {5, "filled, 20,011 buckets", [] { return filled(20011); }, writing},
    // Listings of a few milliseconds.
    {51, "filled, 2,003 buckets", [] { return filled(2003); }, writing},
    {51, "two listings, 772,000 buckets", [] { return atTheFront(772000, 2); },
     writing},
    {51, "three listings, 772,000 buckets",
     [] { return atTheFront(772000, 3); }, writing},
    {51, "ten listings, 772,000 buckets", [] { return atTheFront(772000, 10); },
     writing},
    {51, "one listing, 200003 buckets",
     [] { return dialogueOf(200003, {"m"}); }, writing},
    {51, "one listing, 772000 buckets",
     [] { return dialogueOf(772000, {"m"}); }, writing},
    {51, "one listing, 800011 buckets",
     [] { return dialogueOf(800011, {"m"}); }, writing},
    {51, "one listing, 2000003 buckets",
     [] { return dialogueOf(2000003, {"m"}); }, writing},
    // Input of a few milliseconds a run, where a run's own noise is large.
    {151, "50 MB of spaces", [] { return blankRun(" "); }, reading},
    {151, "50 MB of tabs", [] { return blankRun("\t"); }, reading},
    {151, "50 MB of newlines", [] { return blankRun("\n"); }, reading},
    {151, "50 MB of vertical tabs", [] { return blankRun("\v"); }, reading},
    {151, "50 MB of form feeds", [] { return blankRun("\f"); }, reading},
    {151, "50 MB of carriage returns", [] { return blankRun("\r"); }, reading},
    {151, "50 MB of space-newline pairs", [] { return blankRun(" \n"); },
     reading},
    {151, "50 MB of all six blanks in turn",
     [] { return blankRun(" \t\n\v\f\r"); }, reading},
    {151, "50 MB of the six blanks in random order", blanksInRandomOrder,
     reading},
    {151, "a value of 50,000,000 leading zeros",
     [] { return inputShape("10\ncat " + repeated("0", fifty) + "5\n", 3); },
     reading},
    {151, "a value of 50,000,000 digits",
     [] { return inputShape("10\ncat " + repeated("1", fifty) + "\n", 3); },
     reading},
    // Keys of megabytes: a tenth of a second a run.
    {15, "one key of 1 MB, 1 bucket", [] { return oneKey(1, "k", 1000000); },
     writing},
    {15, "one key of 30 MB, 10 buckets", [] { return oneKey(10, "k", thirty); },
     writing},
    {15, "one key of 30 MB, two control bytes in 1,000",
     [] { return oneKey(10, kilobyteOfKeyWithTwoControls(), thirty); },
     writing},
    {15, "one key of 30 MB, bytes from 0x80 up",
     [] { return oneKey(10, "k\xC3\xA9\xFF", thirty); }, writing},
};

// --- timing ---------------------------------------------------------------

bool allMet = true;

const char *verdict(bool met) {
  allMet = allMet && met;
  return met ? "meets target" : "MISSES target";
}

struct Programs {
  std::string quorvale, yardstick, floor;
  std::string beside; // another build, timed in the same rounds, or empty
};

// A program, or a WebAssembly build's loader (NAME.js), which Node.js runs:
// the module and its floor, both built by em++, are timed the same way.
bool isModule(const std::string &program) {
  return program.size() > 3 &&
         program.compare(program.size() - 3, 3, ".js") == 0;
}

Command commandOf(const std::string &program) {
  return isModule(program) ? Command{"node", program} : Command{program};
}

// A shape ready to be timed: its input written and its output checked.
struct Timed {
  const ShapeRow *row = nullptr;
  Shape shape;
  std::string input, ours; // the files
  long long inputBytes = 0, outputBytes = 0;
  std::vector<double> alone, floorAlone, piped, floorPiped;
  std::vector<double> besideAlone, besidePiped;
  long peak = 0, floorPeak = 0;
  bool module = false; // a WebAssembly build, beside its floor's module
};

// Writes the row's input as file `index` of `dir` and checks Quorvale's
// output against the yardstick's, and the row's target against its bytes.
Timed prepare(const ShapeRow &row, const Programs &programs,
              const std::string &dir, std::size_t index) {
  Timed timed;
  timed.row = &row;
  timed.module = isModule(programs.quorvale);
  timed.shape = row.make();
  const std::string prefix = dir + "/" + std::to_string(index);
  timed.input = prefix + ".in";
  timed.ours = prefix + ".out";
  const std::string theirs = prefix + ".yardstick";
  writeText(timed.input, timed.shape.input);
  timed.inputBytes = static_cast<long long>(timed.shape.input.size());
  std::string().swap(timed.shape.input);
  runOnce(commandOf(programs.quorvale), timed.input, timed.ours);
  if (timed.shape.yardstick) {
    runOnce({programs.yardstick}, timed.input, theirs);
    if (!sameBytes(timed.ours, theirs)) {
      std::fprintf(stderr, "benchmark: %s: quorvale and the yardstick differ\n",
                   row.name);
      std::exit(1);
    }
    std::remove(theirs.c_str());
  }
  if (!programs.beside.empty()) {
    const std::string beside = prefix + ".beside";
    runOnce(commandOf(programs.beside), timed.input, beside);
    if (!sameBytes(timed.ours, beside)) {
      std::fprintf(stderr, "benchmark: %s: the two builds differ\n", row.name);
      std::exit(1);
    }
    std::remove(beside.c_str());
  }
  timed.outputBytes = sizeOf(timed.ours);
  if ((timed.outputBytes > timed.inputBytes) != (row.pipeTarget == writing)) {
    std::fprintf(stderr,
                 "benchmark: %s: its target through a pipe is for a shape "
                 "whose %s outweighs the %s\n",
                 row.name, row.pipeTarget == writing ? "output" : "input",
                 row.pipeTarget == writing ? "input" : "output");
    std::exit(1);
  }
  return timed;
}

// One round: quorvale and the floor side by side, taking turns, to
// /dev/null and through a pipe. The build beside it runs next to quorvale,
// first in every other round, since the run that follows another program's
// is not timed as the one that follows its own: the same build against
// itself, always second, came to 1.12 to 1.28.
void timeRound(Timed &timed, const Programs &programs, int round) {
  Command floorCommand = commandOf(programs.floor);
  floorCommand.push_back(timed.ours);
  floorCommand.push_back(std::to_string(timed.shape.longestKey));
  const bool besideFirst = !programs.beside.empty() && round % 2 == 1;
  const auto besideAlone = [&] {
    if (!programs.beside.empty()) {
      timed.besideAlone.push_back(
          runOnce(commandOf(programs.beside), timed.input, "/dev/null")
              .seconds);
    }
  };
  const auto besidePiped = [&] {
    if (!programs.beside.empty()) {
      timed.besidePiped.push_back(
          runPiped(commandOf(programs.beside), timed.input));
    }
  };
  if (besideFirst) {
    besideAlone();
  }
  const Measured run =
      runOnce(commandOf(programs.quorvale), timed.input, "/dev/null");
  timed.alone.push_back(run.seconds);
  timed.peak = std::max(timed.peak, run.peakKilobytes);
  if (!besideFirst) {
    besideAlone();
  }
  const Measured floorRun = runOnce(floorCommand, timed.input, "/dev/null");
  timed.floorAlone.push_back(floorRun.seconds);
  timed.floorPeak = std::max(timed.floorPeak, floorRun.peakKilobytes);
  if (besideFirst) {
    besidePiped();
  }
  timed.piped.push_back(runPiped(commandOf(programs.quorvale), timed.input));
  if (!besideFirst) {
    besidePiped();
  }
  timed.floorPiped.push_back(runPiped(floorCommand, timed.input));
}

void report(const Timed &timed) {
  const ShapeRow &row = *timed.row;
  const Shape &shape = timed.shape;
  const double toNull = medianRatio(timed.alone, timed.floorAlone);
  const double throughPipe = medianRatio(timed.piped, timed.floorPiped);
  const double peakMiB = static_cast<double>(timed.peak) / 1024.0;
  // A module's memory is counted beyond its floor's, which is Node.js's
  // own and the floor module's, and reported, not a target: the module's
  // memory grows a page at a time and is never given back.
  const double memoryTarget =
      16.0 +
      static_cast<double>(shape.storedKeys + 2 * shape.longestKey) /
          (1024.0 * 1024.0) +
      (timed.module ? static_cast<double>(timed.floorPeak) / 1024.0 : 0.0);
  std::printf(
      "%s (%lld bytes in, %lld out%s): quorvale %.2f ms, floor %.2f ms; "
      "quorvale / floor %s to /dev/null (target at most 1.25), %s through a "
      "pipe (target at most %.2f), %d rounds; peak memory %.1f MiB (target "
      "at most %.1f): %s\n",
      row.name, timed.inputBytes, timed.outputBytes,
      shape.yardstick ? ", as the yardstick's" : "", median(timed.alone) * 1000,
      median(timed.floorAlone) * 1000,
      ratioWithSpread(timed.alone, timed.floorAlone).c_str(),
      ratioWithSpread(timed.piped, timed.floorPiped).c_str(), row.pipeTarget,
      row.rounds, peakMiB, memoryTarget,
      verdict(toNull <= 1.25 && throughPipe <= row.pipeTarget &&
              (timed.module || peakMiB <= memoryTarget)));
  if (!timed.besideAlone.empty()) {
    std::printf(
        "  beside: the same bytes; quorvale / beside %s to /dev/null, %s "
        "through a pipe; beside / floor %s to /dev/null, %s through a pipe\n",
        ratioWithSpread(timed.alone, timed.besideAlone).c_str(),
        ratioWithSpread(timed.piped, timed.besidePiped).c_str(),
        ratioWithSpread(timed.besideAlone, timed.floorAlone).c_str(),
        ratioWithSpread(timed.besidePiped, timed.floorPiped).c_str());
  }
  std::fflush(stdout);
}

// Times the shapes of `rounds` rounds whose name holds `only` (all where it
// is null), a round of each in turn.
void measure(int rounds, const char *only, const Programs &programs,
             const std::string &dir) {
  std::vector<Timed> timed;
  for (const ShapeRow &row : shapes) {
    if (row.rounds == rounds &&
        (only == nullptr ||
         std::string(row.name).find(only) != std::string::npos)) {
      timed.push_back(prepare(row, programs, dir, timed.size()));
    }
  }
  // What this process has freed, the inputs made for the group included,
  // goes back to the system, or the children, copies of it until they
  // start, would count it as theirs.
  malloc_trim(0);
  for (int round = 0; round < rounds; ++round) {
    for (Timed &each : timed) {
      timeRound(each, programs, round);
    }
  }
  for (const Timed &each : timed) {
    report(each);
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

// Where QUORVALE_BENCH_WASM names the WebAssembly build's quorvale.js: that
// module under Node.js against this build, both to /dev/null, in turns, on
// a sparse table and on 50 MB of spaces. Reported, not a target.
void measureWebAssembly(const std::string &module, const Programs &programs,
                        const std::string &dir) {
  const int rounds = 11;
  const std::pair<const char *, Shape (*)()> compared[] = {
      {"sparse, 200,003 buckets, 50 keys",
       [] { return dialogueOf(200003, distinctKeys(200003, 50, false)); }},
      {"50 MB of spaces", [] { return blankRun(" "); }},
  };
  for (const auto &[name, make] : compared) {
    const std::string input = dir + "/wasm.in";
    writeText(input, make().input);
    std::vector<double> wasm, native;
    for (int round = 0; round < rounds; ++round) {
      wasm.push_back(runOnce({"node", module}, input, "/dev/null").seconds);
      native.push_back(
          runOnce(commandOf(programs.quorvale), input, "/dev/null").seconds);
    }
    std::remove(input.c_str());
    std::printf("%s, WebAssembly under Node.js: %.2f ms, this build %.2f "
                "ms: %.2f (%d rounds; reported)\n",
                name, median(wasm) * 1000, median(native) * 1000,
                medianRatio(wasm, native), rounds);
  }
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(stderr, "usage: benchmark QUORVALE YARDSTICK FLOOR "
                         "DENSE-LISTING [BESIDE]\n");
    return 2;
  }
  const Programs programs = {argv[1], argv[2], argv[3],
                             argc == 6 ? argv[5] : ""};
  const std::string denseListing = argv[4];
  const char *only = std::getenv("QUORVALE_BENCH_ONLY"); // a part of a name

  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                    "/quorvale-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("benchmark: mkdtemp");
    return 1;
  }
  if (only == nullptr && !isModule(programs.quorvale)) {
    // At the largest bucket count one listing is 31.1 GB: one insertion,
    // then the same key again. Memory must not grow with the bucket count.
    const std::string largest = dir + "/largest.in";
    writeText(largest, "2147483647\nm 1\nm 2\n");
    const Measured huge =
        runOnce(commandOf(programs.quorvale), largest, "/dev/null");
    std::printf("peak memory at M = 2147483647, one full listing: %.1f MiB in "
                "%.1f s (target at most 16): %s\n",
                static_cast<double>(huge.peakKilobytes) / 1024.0, huge.seconds,
                verdict(huge.peakKilobytes <= 16L * 1024));
    std::remove(largest.c_str());
  }
  std::vector<int> groups; // the rounds of each group, in the table's order
  for (const ShapeRow &row : shapes) {
    if (std::find(groups.begin(), groups.end(), row.rounds) == groups.end()) {
      groups.push_back(row.rounds);
    }
  }
  for (const int rounds : groups) {
    measure(rounds, only, programs, dir);
  }
  if (only == nullptr && !isModule(programs.quorvale)) {
    measureDenseListing(denseListing, dir);
  }
  if (const char *module = std::getenv("QUORVALE_BENCH_WASM")) {
    measureWebAssembly(module, programs, dir);
  }
  rmdir(dir.c_str());
  if (!allMet) {
    std::printf("benchmark: a target was missed\n");
    return 1;
  }
  return 0;
}
