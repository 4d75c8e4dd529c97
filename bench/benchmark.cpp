// Times whole runs of quorvale on large tables, sparse, spread and filled,
// against two references: cat copying the same output bytes, and the plain
// iostream yardstick. Checks first that quorvale and the yardstick write
// identical bytes, and reports peak resident memory, including at the
// largest bucket count. Then times dialogues whose output is one listing,
// dialogues whose cost is their input, and start-up.
#include <fcntl.h>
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
#include <set>
#include <string>
#include <vector>

namespace {

struct Measured {
  double seconds = 0;
  long peakKilobytes = 0;
};

// In a child: becomes `program`, with `argument` unless it is empty, reading
// descriptor `in` and writing descriptor `out` (126 if either could not be
// opened).
[[noreturn]] void execRedirected(const std::string &program,
                                 const std::string &argument, int in, int out) {
  if (in < 0 || out < 0) {
    _exit(126);
  }
  dup2(in, 0);
  dup2(out, 1);
  if (argument.empty()) {
    execlp(program.c_str(), program.c_str(), static_cast<char *>(nullptr));
  } else {
    execlp(program.c_str(), program.c_str(), argument.c_str(),
           static_cast<char *>(nullptr));
  }
  _exit(127);
}

// Runs `program` with an optional argument, standard input from `inputPath`
// and standard output to `outputPath`.
Measured runOnce(const std::string &program, const std::string &argument,
                 const std::string &inputPath, const std::string &outputPath) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    execRedirected(
        program, argument, open(inputPath.c_str(), O_RDONLY),
        open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644));
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "benchmark: %s failed\n", program.c_str());
    std::exit(1);
  }
  return {elapsed.count(), usage.ru_maxrss};
}

// Runs `program` with an optional argument and standard input from
// `inputPath`, its standard output through a pipe into cat, which writes to
// /dev/null: the way a large listing is usually looked at. Times both
// processes together.
double runPiped(const std::string &program, const std::string &argument,
                const std::string &inputPath) {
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
    execRedirected("cat", "", link[0], open("/dev/null", O_WRONLY));
  }
  const pid_t writer = fork();
  if (writer == 0) {
    execRedirected(program, argument, open(inputPath.c_str(), O_RDONLY),
                   link[1]);
  }
  close(link[0]);
  close(link[1]);
  if (reader < 0 || writer < 0) {
    std::perror("benchmark: fork");
    std::exit(1);
  }
  for (const pid_t child : {writer, reader}) {
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      std::fprintf(stderr, "benchmark: %s | cat failed\n", program.c_str());
      std::exit(1);
    }
  }
  const std::chrono::duration<double> elapsed =
      std::chrono::steady_clock::now() - start;
  return elapsed.count();
}

double median(std::vector<double> figures) {
  std::sort(figures.begin(), figures.end());
  return figures[figures.size() / 2];
}

double minimum(const std::vector<double> &figures) {
  return *std::min_element(figures.begin(), figures.end());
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

enum class Shape : std::uint8_t {
  sparse, // keys of one letter repeated, the shortest first
  spread, // keys of random letters and lengths, over the whole table
  filled, // every bucket the hash can reach, in ascending order
};

void writeText(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

// `keys` in as many buckets, then the first key again.
std::string dialogueOf(std::int32_t M, const std::vector<std::string> &keys) {
  std::string text = std::to_string(M) + "\n";
  for (std::size_t n = 0; n < keys.size(); ++n) {
    text += keys[n] + " " + std::to_string(n) + "\n";
  }
  return text + keys.front() + " 99\n";
}

// Keys in as many different buckets, then the first key again, which
// collides with itself. Sparse and spread: `count` keys in whichever buckets
// they land; their byte sums stay small enough for the yardstick's 32-bit
// arithmetic. Filled: a key for each bucket the hash reaches, found among the
// sums of one whole period of M.
void writeWorkload(const std::string &path, std::int32_t M, std::size_t count,
                   Shape shape) {
  std::vector<std::string> keys;
  if (shape == Shape::filled) {
    std::vector<std::int64_t> sumFor(static_cast<std::size_t>(M), 0);
    for (std::int64_t sum = 388; sum < 388 + std::int64_t{M}; ++sum) {
      std::int64_t &first =
          sumFor[static_cast<std::size_t>((sum + 3) * (sum + 3) % M)];
      first = first == 0 ? sum : first;
    }
    for (const std::int64_t sum : sumFor) {
      if (sum != 0) {
        keys.push_back(keyWithSum(sum));
      }
    }
  }
  std::set<std::int32_t> used;
  Random random(7);
  for (std::size_t length = 1; shape != Shape::filled && keys.size() < count;
       ++length) {
    const bool spread = shape == Shape::spread;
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
  writeText(path, dialogueOf(M, keys));
}

bool allMet = true;

const char *verdict(bool met) {
  allMet = allMet && met;
  return met ? "meets target" : "MISSES target";
}

struct Workload {
  std::size_t keys; // for a filled table, every reachable bucket's
  double catTarget; // the most quorvale may take, as a multiple of cat
  std::int32_t M;
  Shape shape;
  bool timeYardstick;
};

// Quorvale on `input` and cat copying its output `ours`, taking turns over
// `rounds` rounds: each to /dev/null, then each through a pipe into cat.
struct SideBySide {
  std::vector<double> quorvale, cat, quorvalePiped, catPiped;
  long peakKilobytes = 0; // of quorvale's runs to /dev/null
};

SideBySide timeSideBySide(const std::string &quorvale, const std::string &input,
                          const std::string &ours, int rounds) {
  SideBySide times;
  for (int round = 0; round < rounds; ++round) {
    const Measured run = runOnce(quorvale, "", input, "/dev/null");
    times.quorvale.push_back(run.seconds);
    times.peakKilobytes = std::max(times.peakKilobytes, run.peakKilobytes);
    times.cat.push_back(runOnce("cat", ours, "/dev/null", "/dev/null").seconds);
    times.quorvalePiped.push_back(runPiped(quorvale, "", input));
    times.catPiped.push_back(runPiped("cat", ours, "/dev/null"));
  }
  return times;
}

// Checks one workload's output against the yardstick's, then times quorvale
// and cat side by side, to /dev/null and through a pipe, and reports the peak
// memory of quorvale's runs.
void measure(const Workload &workload, const std::string &quorvale,
             const std::string &yardstick, const std::string &dir) {
  const int rounds = 7, yardstickRounds = 3;
  const std::string input = dir + "/workload.in", ours = dir + "/quorvale.out",
                    theirs = dir + "/yardstick.out";
  writeWorkload(input, workload.M, workload.keys, workload.shape);
  if (workload.shape == Shape::filled) {
    std::printf("\nworkload: M = %d, a key in every bucket the hash reaches, "
                "in ascending order, then a collision\n",
                workload.M);
  } else {
    std::printf("\nworkload: M = %d, %zu keys in as many buckets (%s), then "
                "a collision\n",
                workload.M, workload.keys,
                workload.shape == Shape::spread ? "spread over the table"
                                                : "one letter repeated");
  }
  runOnce(quorvale, "", input, ours);
  runOnce(yardstick, "", input, theirs);
  if (!sameBytes(ours, theirs)) {
    std::fprintf(stderr, "benchmark: quorvale and the yardstick differ\n");
    std::exit(1);
  }
  std::remove(theirs.c_str());
  std::ifstream sized(ours, std::ios::binary | std::ios::ate);
  std::printf("output: %lld bytes, identical to the yardstick's\n",
              static_cast<long long>(sized.tellg()));

  const SideBySide times = timeSideBySide(quorvale, input, ours, rounds);
  std::vector<double> yardstickTimes;
  for (int round = 0; workload.timeYardstick && round < yardstickRounds;
       ++round) {
    yardstickTimes.push_back(
        runOnce(yardstick, "", input, "/dev/null").seconds);
  }
  std::remove(ours.c_str());
  std::remove(input.c_str());

  const std::vector<double> &quorvaleTimes = times.quorvale;
  const double catRatio = median(quorvaleTimes) / median(times.cat);
  const double catRatioMin = minimum(quorvaleTimes) / minimum(times.cat);
  const double pipedRatio =
      median(times.quorvalePiped) / median(times.catPiped);
  const long peak = times.peakKilobytes;
  std::printf("quorvale  median %.3f s, min %.3f s (%d runs)\n",
              median(quorvaleTimes), minimum(quorvaleTimes), rounds);
  std::printf("cat       median %.3f s, min %.3f s (%d runs)\n",
              median(times.cat), minimum(times.cat), rounds);
  std::printf("quorvale / cat: %.2f of medians, %.2f of minimums "
              "(target at most %.1f): %s\n",
              catRatio, catRatioMin, workload.catTarget,
              verdict(std::min(catRatio, catRatioMin) <= workload.catTarget));
  std::printf("quorvale | cat  median %.3f s; cat FILE | cat  median %.3f s "
              "(%d runs each)\n",
              median(times.quorvalePiped), median(times.catPiped), rounds);
  std::printf("through a pipe, quorvale / cat: %.2f of medians (target at "
              "most 1): %s\n",
              pipedRatio, verdict(pipedRatio <= 1));
  if (workload.timeYardstick) {
    const double speedup = median(yardstickTimes) / median(quorvaleTimes);
    std::printf("yardstick median %.3f s, min %.3f s (%d runs)\n",
                median(yardstickTimes), minimum(yardstickTimes),
                yardstickRounds);
    std::printf("yardstick / quorvale: %.1f of medians (target at least 20): "
                "%s\n",
                speedup, verdict(speedup >= 20));
  }
  std::printf("peak memory: %.1f MiB (target at most 16): %s\n",
              static_cast<double>(peak) / 1024.0, verdict(peak <= 16L * 1024));
}

// Keys of one or two letters, whose buckets, (s + 3) squared, are the lowest
// that keys of letters reach: at the front of a large table's listing.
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

// A dialogue timed against cat copying its output, to /dev/null and through
// a pipe, over `rounds` rounds: one whose whole output is one listing (one
// key, then the end of input, after which the key collides with itself), or
// a few listings of a large table, or long keys, where a kept listing must
// cost no more than the listings it saves.
void measureDialogue(const std::string &shape, std::string text, int rounds,
                     const std::string &quorvale, const std::string &dir) {
  const std::string input = dir + "/few.in", ours = dir + "/few.out";
  writeText(input, text);
  // A child starts as a copy of this process, and its peak memory with it:
  // megabytes of input held here would count as Quorvale's.
  std::string().swap(text);
  runOnce(quorvale, "", input, ours);
  const SideBySide times = timeSideBySide(quorvale, input, ours, rounds);
  std::remove(ours.c_str());
  std::remove(input.c_str());
  const double ratio = median(times.quorvale) / median(times.cat);
  const double piped = median(times.quorvalePiped) / median(times.catPiped);
  std::printf("%s: quorvale median %.2f ms, cat %.2f ms; quorvale / cat "
              "%.2f to /dev/null, %.2f through a pipe (%d runs each; target "
              "at most 1), peak memory %.1f MiB: %s\n",
              shape.c_str(), median(times.quorvale) * 1000,
              median(times.cat) * 1000, ratio, piped, rounds,
              static_cast<double>(times.peakKilobytes) / 1024.0,
              verdict(ratio <= 1 && piped <= 1));
}

// 100 keys of about 65,600 bytes in as many buckets of 200,003, then the
// first again, built in one string: it is freed before the timing starts.
std::string longKeysDialogue() {
  const std::int32_t M = 200003;
  std::string text = std::to_string(M) + "\n";
  std::set<std::int32_t> used;
  std::size_t first = 0;
  for (std::size_t length = 65600; used.size() < 100; ++length) {
    // A key of `length` k's sums to 107 per byte.
    const auto root = static_cast<std::int64_t>(107 * length + 3) % M;
    if (used.insert(static_cast<std::int32_t>(root * root % M)).second) {
      text.append(length, 'k');
      text += " " + std::to_string(used.size()) + "\n";
      first = first == 0 ? length : first;
    }
  }
  text.append(first, 'k');
  return text + " 99\n";
}

// A dialogue whose cost is its input: a long key, timed against cat copying
// the output, or input that is mostly blanks or digits, timed against cat
// copying the input and the output together, since both must be read.
// To /dev/null they are reported, since there cat only copies what Quorvale
// must also hold or scan; through a pipe each must keep up with cat where
// `pipeTarget` says so. A 1 MB key is held at the cost of a run of cat
// through a pipe, so it is reported there too.
void measureInputShape(const char *shape, const std::string &text,
                       bool withInput, bool pipeTarget,
                       const std::string &quorvale, const std::string &dir) {
  // Runs of a few milliseconds: as many rounds as the one-listing runs.
  const int rounds = 15;
  const std::string input = dir + "/shape.in", ours = dir + "/shape.out",
                    copied = dir + "/shape.copied";
  writeText(input, text);
  runOnce(quorvale, "", input, ours);
  {
    std::ofstream both(copied, std::ios::binary);
    if (withInput) {
      both << text;
    }
    both << std::ifstream(ours, std::ios::binary).rdbuf();
  }
  const SideBySide times = timeSideBySide(quorvale, input, copied, rounds);
  for (const std::string &path : {input, ours, copied}) {
    std::remove(path.c_str());
  }
  const double piped = median(times.quorvalePiped) / median(times.catPiped);
  std::printf("%s: quorvale / cat of %s %.2f to /dev/null, %.2f through a "
              "pipe (%s%d runs each): %s\n",
              shape, withInput ? "input and output" : "output",
              median(times.quorvale) / median(times.cat), piped,
              pipeTarget ? "target at most 1; " : "", rounds,
              pipeTarget ? verdict(piped <= 1) : "reported");
}

// A dense table whose listing is too large to keep whole, listed by the
// table's own functions (the dense-listing program): what 30 listings add to
// one, against what cat takes to copy 30 listings' bytes. The listings are
// written by the program itself, so that this process never holds them.
void measureDenseListing(const std::string &denseListing,
                         const std::string &dir) {
  const int rounds = 7, listings = 30;
  const std::string copiesPath = dir + "/dense.out";
  runOnce(denseListing, std::to_string(listings), "/dev/null", copiesPath);
  std::vector<double> once, more, cat, catNothing;
  for (int round = 0; round < rounds; ++round) {
    once.push_back(
        runOnce(denseListing, "1", "/dev/null", "/dev/null").seconds);
    more.push_back(runOnce(denseListing, std::to_string(listings + 1),
                           "/dev/null", "/dev/null")
                       .seconds);
    cat.push_back(runOnce("cat", copiesPath, "/dev/null", "/dev/null").seconds);
    catNothing.push_back(runOnce("cat", "", "/dev/null", "/dev/null").seconds);
  }
  std::remove(copiesPath.c_str());
  const double listing = (median(more) - median(once)) / listings;
  const double copy = (median(cat) - median(catNothing)) / listings;
  std::printf("dense table past what is kept, 800,011 buckets and 46,000 "
              "pairs: a listing %.2f ms, cat copying one %.2f ms: %.2f "
              "(%d runs; reported)\n",
              listing * 1000, copy * 1000, listing / copy, rounds);
}

} // namespace

int main(int argc, char **argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: benchmark QUORVALE YARDSTICK DENSE-LISTING\n");
    return 2;
  }
  const std::string quorvale = argv[1], yardstick = argv[2],
                    denseListing = argv[3];

  const char *tmp = std::getenv("TMPDIR");
  std::string dir = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                    "/quorvale-bench-XXXXXX";
  if (mkdtemp(dir.data()) == nullptr) {
    std::perror("benchmark: mkdtemp");
    return 1;
  }
  // The sparse table of a large bucket count, two full ones whose free runs
  // between stored pairs are short, and one filled as a learner fills it.
  const Workload workloads[] = {
      {30, 2.5, 2000000, Shape::sparse, true},
      {2000, 1, 20011, Shape::spread, false},
      {500, 1, 200003, Shape::spread, false},
      {0, 1, 20011, Shape::filled, false},
  };
  for (const Workload &workload : workloads) {
    measure(workload, quorvale, yardstick, dir);
  }

  std::printf("\n");
  for (const std::int32_t M : {200003, 772000, 800011, 2000003}) {
    measureDialogue("one listing, M = " + std::to_string(M),
                    std::to_string(M) + "\nm 1\n", 15, quorvale, dir);
  }

  std::printf("\n");
  measureDialogue("two listings, 772,000 buckets, keys at the front",
                  dialogueOf(772000, frontKeys(2)), 11, quorvale, dir);
  measureDialogue("three listings, 772,000 buckets",
                  dialogueOf(772000, frontKeys(3)), 11, quorvale, dir);
  measureDialogue("50 insertions at the front, 772,000 buckets",
                  dialogueOf(772000, frontKeys(50)), 11, quorvale, dir);
  measureDialogue("100 keys of 65,600 bytes, 200,003 buckets",
                  longKeysDialogue(), 11, quorvale, dir);
  measureDenseListing(denseListing, dir);

  std::printf("\n");
  // Megabytes of one byte, built by append: the sizes are meant.
  const auto run = [](std::size_t count, char byte) {
    std::string text;
    text.append(count, byte);
    return text;
  };
  measureInputShape("one key of 1 MB, 1 bucket",
                    "1\n" + run(1000000, 'k') + " 1\n", false, false, quorvale,
                    dir);
  measureInputShape("one key of 30 MB, 10 buckets",
                    "10\n" + run(30000000, 'k') + " 1\n", false, true, quorvale,
                    dir);
  measureInputShape("50 MB of blanks before the first key",
                    "10\n" + run(50000000, ' ') + "cat 1\n", true, true,
                    quorvale, dir);
  measureInputShape("a value of 50,000,000 digits",
                    "10\ncat " + run(50000000, '1') + "\n", true, true,
                    quorvale, dir);

  // At the largest bucket count one listing is 31.1 GB: one insertion, then
  // the same key again.
  std::printf("\n");
  const int rounds = 7;
  const std::string largest = dir + "/largest.in";
  writeText(largest, "2147483647\nm 1\nm 2\n");
  const Measured huge = runOnce(quorvale, "", largest, "/dev/null");
  std::printf("peak memory at M = 2147483647, one full listing: %.1f MiB in "
              "%.1f s (target at most 16): %s\n",
              static_cast<double>(huge.peakKilobytes) / 1024.0, huge.seconds,
              verdict(huge.peakKilobytes <= 16L * 1024));

  // No listing at all: what is left is start-up, which must not grow with M.
  const std::string startOnly = dir + "/start-only.in";
  writeText(startOnly, "2147483647\n");
  std::vector<double> startTimes;
  startTimes.reserve(rounds);
  for (int round = 0; round < rounds; ++round) {
    startTimes.push_back(runOnce(quorvale, "", startOnly, "/dev/null").seconds);
  }
  std::printf("start-up at M = 2147483647, input ending before the first "
              "key: median %.1f ms\n",
              median(startTimes) * 1000);
  std::remove(largest.c_str());
  std::remove(startOnly.c_str());
  rmdir(dir.c_str());
  if (!allMet) {
    std::printf("benchmark: a target was missed\n");
    return 1;
  }
  return 0;
}
