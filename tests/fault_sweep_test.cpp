// Every read, write and allocation of a few dialogues made to fail in turn,
// by the preloaded library built from fault.cpp, each run checked byte for
// byte against the plain model of the dialogue:
// - a failure ends the run with status 1 and one line on standard error that
//   names it, and standard output is exactly what came before it: a prefix
//   of the whole output, plus a newline only where that ends a prompt's line;
// - an interrupted or partial transfer, a transfer that would block and a
//   realloc that fails (a kept piece is dropped and built instead; stored
//   entries move to a new block) change nothing: the whole output, status 0.
#include "child_process.h"
#include "dialogue_model.h"
#include "read_file.h"
#include "reference_bucket.h"
#include "table_testing.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What a run wrote, as far as the fault sweep judges it.
struct Outcome {
  std::size_t outputLength = 0;
  std::size_t matchedLength = 0; // how far it agrees with the expected output
  char lastByte = '\0';
  std::string errors;
  int status = -1; // exit status, or 128 + signal number
};

class Runner {
public:
  Runner() {
    char folder[] = "/tmp/quorvale-fault-sweep-XXXXXX";
    if (mkdtemp(folder) != nullptr) {
      dir = folder;
    }
  }
  Runner(const Runner &) = delete;
  Runner &operator=(const Runner &) = delete;
  ~Runner() {
    for (const char *name : {"/in", "/counts"}) {
      unlink((dir + name).c_str());
    }
    rmdir(dir.c_str());
  }

  void setInput(const std::string &input) {
    std::ofstream(dir + "/in", std::ios::binary) << input;
  }

  // Runs the program on the input, from a file so that its reads are the
  // same in every run, with the fault library preloaded and asked for
  // `fault` ("" for none); with `counts`, it records its calls there. A
  // non-zero `addressSpace` limits the program's address space to that many
  // bytes. Its output, through a pipe as it mostly goes, is compared with
  // `expected`, unless `outputFile` names a file for it instead.
  Outcome run(const std::string &fault, const std::string &expected,
              bool counts = false, rlim_t addressSpace = 0,
              const char *outputFile = nullptr) {
    const std::string input = dir + "/in", countsFile = dir + "/counts";
    ChildOptions options;
    options.inputFile = input.c_str();
    options.outputFile = outputFile;
    options.prepare = [&] {
      const std::string preload =
          std::string(QUORVALE_PRELOAD_FIRST) + " " + QUORVALE_FAULT_LIBRARY;
      const rlimit limit{addressSpace, addressSpace};
      return setenv("LD_PRELOAD", preload.c_str(), 1) == 0 &&
             setenv("QUORVALE_FAULT", fault.c_str(), 1) == 0 &&
             (!counts ||
              setenv("QUORVALE_FAULT_COUNTS", countsFile.c_str(), 1) == 0) &&
             (addressSpace == 0 || setrlimit(RLIMIT_AS, &limit) == 0);
    };
    const Finished finished =
        finishChild(startChild(QUORVALE_PROGRAM, options), "", 120);
    Outcome outcome;
    const std::string &output = finished.output;
    outcome.outputLength = output.size();
    outcome.lastByte = output.empty() ? '\0' : output.back();
    const auto parted =
        std::mismatch(output.begin(),
                      output.begin() + static_cast<std::ptrdiff_t>(std::min(
                                           output.size(), expected.size())),
                      expected.begin());
    outcome.matchedLength =
        static_cast<std::size_t>(parted.first - output.begin());
    outcome.errors = finished.errors;
    outcome.status = finished.timedOut ? -1 : finished.status;
    return outcome;
  }

  // How many calls of `kind` the program makes on the input, faults aside.
  long callsOf(const std::string &kind) {
    unlink((dir + "/counts").c_str());
    run("", "", true);
    std::istringstream counts(readFile(dir + "/counts"));
    std::string name;
    long count = 0;
    while (counts >> name >> count) {
      if (name == kind) {
        return count;
      }
    }
    return -1;
  }

private:
  std::string dir;
};

// A fixture dialogue: a small table whose second listing is kept and third
// spliced in; one whose kept pieces would pass their limit; one whose only
// listing is built; one key longer than the output buffer.
struct Dialogue {
  const char *name;
  std::string (*input)();
};

std::string keptDialogue() { return "10\ncat 1\ndog 2\nb 3\napple 4\n"; }

// Three keys of a third of the kept limit and a byte, each in a piece of
// its own of a three-piece table: the pieces of the first two are kept, and
// the third would take them past the limit. Then the first key again.
std::string crossingDialogue() {
  const std::int32_t M = 3 * listingPieceBuckets();
  std::string input = std::to_string(M) + "\n", first;
  std::set<std::int32_t> pieces;
  std::string key(keptListingLimit() / 3 + 1, 'k');
  for (char last = 'a'; pieces.size() < 3 && last <= 'z'; ++last) {
    key.back() = last;
    if (pieces.insert(referenceBucket(key, M) / listingPieceBuckets()).second) {
      input += key + " " + std::to_string(pieces.size()) + "\n";
      first = first.empty() ? key : first;
    }
  }
  return input + first + " 4\n";
}

// One listing too large to keep, then the end of input: the key collides
// with itself.
std::string builtDialogue() { return "1000003\nm 1\n"; }

// The input ends after the key is stored: it is hashed again and collides
// with itself, so that it is written four times in all.
std::string longKeyDialogue() {
  return "10\n" + std::string((std::size_t{1} << 18) + 1000, 'k') + " 1\n";
}

// What a call of a kind may do, and what the run must then show.
struct Mode {
  const char *name;
  bool fails; // ends the run with status 1; otherwise changes nothing
  int cause;  // the errno that a failure names
};

struct CallKind {
  const char *name;
  std::vector<Mode> modes;
  const char *report; // the start of its line on standard error
  // Memory that runs out ends the run or, where the program can do without
  // what it asked for, changes nothing; its line names no errno.
  bool memory = false;
};

// A read and a write go the same ways: EIO ends the run, and one that would
// block, is interrupted or moves one byte is carried on.
const std::vector<Mode> transferModes = {{"EIO", true, EIO},
                                         {"EAGAIN", false, 0},
                                         {"EINTR", false, 0},
                                         {"short", false, 0}};
const CallKind readFaults = {"read", transferModes,
                             "quorvale: cannot read standard input: "};
const CallKind writeFaults = {"write", transferModes,
                              "quorvale: cannot write standard output: "};
// The read or write that fails, at every call of a dialogue of large
// listings or keys: an interrupted, partial or blocked one goes the same way
// through the same loop, which the other dialogues sweep at every call.
const CallKind readFailures = {
    "read", {{"EIO", true, EIO}}, "quorvale: cannot read standard input: "};
const CallKind writeFailures = {
    "write", {{"EIO", true, EIO}}, "quorvale: cannot write standard output: "};
// An allocation that fails either ends the run out of memory or, where the
// program can do without it (a kept piece, the pipe widening's file),
// changes nothing.
const CallKind allocFaults = {
    "alloc", {{"ENOMEM", true, 0}}, "quorvale: out of memory", true};
const CallKind reallocFaults = {"realloc", {{"ENOMEM", false, 0}}, ""};
// A realloc that fails where memory has run out: what the program does
// instead (drops a kept piece, or moves stored entries to a new block) must
// end out of memory, or do without.
const CallKind reallocExhaustion = {"realloc",
                                    {{"ENOMEM exhausted", true, 0}},
                                    "quorvale: out of memory",
                                    true};

// Empty when `run` is what the fault may lead to; otherwise what is wrong.
std::string judge(const CallKind &kind, const Mode &mode,
                  const ModelRun &expected, const Outcome &run) {
  const bool mayFail = mode.fails;
  const bool maySucceed = !mode.fails || kind.memory;
  const std::size_t length = run.outputLength;
  const std::string wrote = "wrote " + std::to_string(length) + " bytes of " +
                            std::to_string(expected.output.size()) +
                            ", the first " + std::to_string(run.matchedLength) +
                            " as expected";
  if (run.status == 0 && maySucceed) {
    if (length != expected.output.size() || run.matchedLength != length) {
      return "status 0, but standard output differs: " + wrote;
    }
    return run.errors.empty() ? "" : "status 0, standard error: " + run.errors;
  }
  if (run.status != 1 || !mayFail) {
    return "exit status " + std::to_string(run.status) +
           ", standard error: " + run.errors;
  }
  std::string line = kind.report;
  if (!kind.memory) {
    line += std::strerror(mode.cause);
  }
  if (run.errors != line + "\n") {
    return "standard error \"" + run.errors + "\", expected \"" + line + "\"";
  }
  const bool prefix = run.matchedLength == length;
  // A prompt's line ended by the newline the failure adds.
  const bool endedPrompt =
      length != 0 && run.lastByte == '\n' && run.matchedLength + 1 >= length &&
      std::count(expected.promptEnds.begin(), expected.promptEnds.end(),
                 length - 1) != 0;
  // A read fails only where the program waits at a prompt, which it ends.
  if (std::string(kind.name) == "read" ? !endedPrompt
                                       : !(prefix || endedPrompt)) {
    return "standard output is not what came before the failure: " + wrote;
  }
  return "";
}

struct Row {
  Dialogue dialogue;
  const CallKind *kind;
};

// How a row is named where GoogleTest shows its parameter.
void PrintTo(const Row &row, std::ostream *out) {
  *out << row.dialogue.name << " " << row.kind->name;
}

class FaultSweep : public testing::TestWithParam<Row> {};

// Fails call N of the row's kind, in each of its modes, for every N the
// dialogue makes.
TEST_P(FaultSweep, EveryCallFailsInTurn) {
  const Row &row = GetParam();
  Runner runner;
  const std::string input = row.dialogue.input();
  runner.setInput(input);
  const ModelRun expected = modelDialogue(input);
  const long calls = runner.callsOf(row.kind->name);
  ASSERT_GT(calls, 0) << "the dialogue makes no call of this kind";
  int failures = 0;
  for (const Mode &mode : row.kind->modes) {
    for (long call = 1; call <= calls; ++call) {
      const std::string fault = std::string(row.kind->name) + " " +
                                std::to_string(call) + " " + mode.name;
      const Outcome run = runner.run(fault, expected.output);
      const std::string wrong = judge(*row.kind, mode, expected, run);
      ASSERT_EQ(wrong, "") << "QUORVALE_FAULT=\"" << fault << "\"";
      failures += run.status == 1 ? 1 : 0;
    }
  }
  // Each of its failing modes ends some run, at the least.
  const auto failingModes =
      std::count_if(row.kind->modes.begin(), row.kind->modes.end(),
                    [](const Mode &mode) { return mode.fails; });
  EXPECT_GE(failures, failingModes);
}

const Dialogue kept = {"Kept", keptDialogue};
const Dialogue crossing = {"CrossingTheKeptLimit", crossingDialogue};
const Dialogue built = {"Built", builtDialogue};
const Dialogue longKey = {"LongKey", longKeyDialogue};

std::vector<Row> rows() {
  std::vector<Row> table = {
      {kept, &readFaults},       {kept, &writeFaults},
      {crossing, &readFailures}, {crossing, &writeFailures},
      {built, &writeFailures},   {longKey, &readFaults},
      {longKey, &writeFaults},
  };
  // AddressSanitizer's allocator cannot be stood in for, and the coverage
  // counters' own dump at exit does not survive a failed malloc.
#ifndef QUORVALE_SANITIZED
  table.insert(table.end(),
               {{kept, &reallocFaults}, {crossing, &reallocFaults}});
#ifndef QUORVALE_COVERAGE
  table.insert(table.end(), {{kept, &allocFaults},
                             {crossing, &allocFaults},
                             {kept, &reallocExhaustion},
                             {crossing, &reallocExhaustion},
                             {built, &allocFaults},
                             {longKey, &allocFaults}});
#endif
#endif
  return table;
}

// The crossing dialogue's pairs, stored by the table unit itself, do what
// the sweep needs of them: after two, both their pieces are kept; the third
// would take the kept pieces past their limit, and does not.
TEST(FaultSweepDialogues, CrossingPassesTheKeptLimit) {
  std::istringstream input(crossingDialogue());
  std::int32_t M = 0;
  input >> M;
  const TableHandle table = makeTable(M);
  std::string key;
  std::int32_t value = 0;
  for (int pair = 1; pair <= 3 && input >> key >> value; ++pair) {
    const std::int32_t bucket = referenceBucket(key, M);
    ASSERT_FALSE(bucketTaken(*table, bucket)) << "pair " << pair;
    storePair(*table, bucket, key, value);
    if (pair == 2) {
      EXPECT_GE(keptBytes(*table), 2 * key.size());
    }
    if (pair == 3) {
      EXPECT_LT(keptBytes(*table), 3 * key.size());
      EXPECT_LE(keptBytes(*table), std::size_t{8} << 20);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Dialogues, FaultSweep, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row> &paramInfo) {
                           // "Kept", "realloc", "ENOMEM exhausted":
                           // KeptReallocExhausted.
                           const auto capitalised = [](std::string word) {
                             word[0] = static_cast<char>(word[0] - 'a' + 'A');
                             return word;
                           };
                           const CallKind &kind = *paramInfo.param.kind;
                           const std::string mode = kind.modes.front().name;
                           const std::size_t flag = mode.find(' ');
                           return std::string(paramInfo.param.dialogue.name) +
                                  capitalised(kind.name) +
                                  (flag == std::string::npos
                                       ? ""
                                       : capitalised(mode.substr(flag + 1)));
                         });

#ifndef QUORVALE_SANITIZED
// `count` keys in as many buckets of an M too large to keep its listing,
// then the first key again.
std::string builtListings(std::int32_t M, std::size_t count) {
  std::string input = std::to_string(M) + "\n";
  std::set<std::int32_t> used;
  std::string first;
  for (int n = 0; used.size() < count; ++n) {
    const std::string key = "k" + std::to_string(n);
    if (used.insert(referenceBucket(key, M)).second) {
      input += key + " 1\n";
      first = first.empty() ? key : first;
    }
  }
  return input + first + " 2\n";
}

// Listings take the same memory whatever their number, but for the pieces
// that are kept: 150 of them fit in the address space that 3 need, the kept
// limit and 512 KiB for the pairs themselves. That space is found by halving.
TEST(FaultSweepMemory, ListingsFitTheMemoryOfThreeAndTheKeptPieces) {
  Runner runner;
  const std::string three = builtListings(800011, 3);
  const std::string many = builtListings(800011, 150);
  const std::string threeOutput = modelDialogue(three).output;
  runner.setInput(three);
  rlim_t fits = rlim_t{1} << 30, fails = rlim_t{1} << 20;
  ASSERT_EQ(runner.run("", threeOutput, false, fits).status, 0);
  while (fits - fails > (rlim_t{64} << 10)) {
    const rlim_t middle = fails + (fits - fails) / 2;
    (runner.run("", threeOutput, false, middle).status == 0 ? fits : fails) =
        middle;
  }
  // Whether its listings are right, other tests say; here what counts is
  // that it ends in order, not out of memory. Their 1.4 GB go to /dev/null,
  // more than a 32-bit test could collect.
  runner.setInput(many);
  const Outcome run =
      runner.run("", "", false, fits + keptListingLimit() + (rlim_t{512} << 10),
                 "/dev/null");
  EXPECT_EQ(run.status, 0) << run.errors << "(3 listings fit in " << fits
                           << " bytes of address space)";
  EXPECT_EQ(run.errors, "");
}
#endif

} // namespace
