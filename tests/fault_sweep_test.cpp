// Every read, write and allocation of a few dialogues made to fail in turn,
// by the preloaded library built from fault.cpp, each run checked byte for
// byte against the plain model of the dialogue:
// - a failure ends the run with status 1 and one line on standard error that
//   names it, and standard output is exactly what came before it: a prefix
//   of the whole output, plus a newline only where that ends a prompt's line;
// - an interrupted or partial transfer, a write that would block and a
//   realloc that fails (the kept listing is dropped and built instead) change
//   nothing: the whole output, status 0.
#include "dialogue_model.h"
#include "read_file.h"
#include "reference_bucket.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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

// The sanitizer's runtime, where the program has one: it must be loaded
// before the fault library.
std::string sanitizerRuntime() {
  std::string found;
  if (std::FILE *libraries =
          popen(("ldd " + std::string(QUORVALE_PROGRAM)).c_str(), "r")) {
    char line[512];
    while (std::fgets(line, sizeof line, libraries) != nullptr) {
      char name[256], arrow[8], path[256];
      if (std::sscanf(line, "%255s %7s %255s", name, arrow, path) == 3 &&
          std::strstr(name, "libasan") != nullptr) {
        found = path;
      }
    }
    pclose(libraries);
  }
  return found;
}

// What a run wrote is compared with the expected output as it arrives, not
// kept: runs of the large dialogues write tens of megabytes each.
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
    for (const char *name : {"/in", "/err", "/counts"}) {
      unlink((dir + name).c_str());
    }
    rmdir(dir.c_str());
  }

  void setInput(const std::string &input) {
    std::ofstream(dir + "/in", std::ios::binary) << input;
  }

  // Runs the program on the input with the fault library preloaded, asked
  // for `fault` ("" for none); with `counts`, it records its calls there.
  // Its output goes through a pipe, as it mostly does, and is compared with
  // `expected`; standard error, a line at most, goes to a file.
  // A non-zero `addressSpace` limits the program's address space to that
  // many bytes.
  Outcome run(const std::string &fault, const std::string &expected,
              bool counts = false, rlim_t addressSpace = 0) {
    Outcome finished;
    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) {
      return finished;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      const std::string preload =
          (runtime.empty() ? "" : runtime + " ") + QUORVALE_FAULT_LIBRARY;
      setenv("LD_PRELOAD", preload.c_str(), 1);
      setenv("QUORVALE_FAULT", fault.c_str(), 1);
      if (counts) {
        setenv("QUORVALE_FAULT_COUNTS", (dir + "/counts").c_str(), 1);
      }
      const int in = open((dir + "/in").c_str(), O_RDONLY);
      const int errors =
          open((dir + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (in < 0 || errors < 0) {
        _exit(126);
      }
      dup2(in, 0);
      dup2(output[1], 1);
      dup2(errors, 2);
      const rlimit limit{addressSpace, addressSpace};
      if (addressSpace != 0 && setrlimit(RLIMIT_AS, &limit) != 0) {
        _exit(126);
      }
      execl(QUORVALE_PROGRAM, QUORVALE_PROGRAM, static_cast<char *>(nullptr));
      _exit(127);
    }
    close(output[1]);
    static char chunk[1 << 20];
    bool agrees = true;
    for (ssize_t got; (got = read(output[0], chunk, sizeof chunk)) != 0;) {
      if (got < 0) {
        if (errno == EINTR) {
          continue;
        }
        break;
      }
      const auto count = static_cast<std::size_t>(got);
      if (agrees) {
        const std::size_t offset = finished.outputLength;
        const std::size_t comparable = std::min(
            count, expected.size() - std::min(offset, expected.size()));
        agrees = comparable == count &&
                 std::memcmp(expected.data() + offset, chunk, count) == 0;
        // Where they part, when they do.
        std::size_t same = 0;
        if (agrees) {
          same = count;
        } else {
          while (same < comparable && expected[offset + same] == chunk[same]) {
            ++same;
          }
        }
        finished.matchedLength += same;
      }
      finished.outputLength += count;
      finished.lastByte = chunk[count - 1];
    }
    close(output[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
      return finished;
    }
    finished.status =
        WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    finished.errors = readFile(dir + "/err");
    return finished;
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
  std::string runtime = sanitizerRuntime();
};

// A fixture dialogue: a small table whose second listing is kept and third
// spliced in; one whose kept listing grows past its limit; one too large to
// keep any listing; one key longer than the output buffer.
struct Dialogue {
  const char *name;
  std::string (*input)();
};

std::string keptDialogue() { return "10\ncat 1\ndog 2\nb 3\napple 4\n"; }

// 760,000 free buckets take 8,248,890 bytes: a key of 150,000 bytes takes
// the listing, newline included, past 8 MiB.
std::string crossingDialogue() {
  return "760000\nm 1\nmm 2\n" + std::string(150000, 'k') + " 3\nm 4\n";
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

struct Kind {
  const char *name;
  std::vector<Mode> modes;
  const char *report; // the start of its line on standard error
};

const Kind readKind = {"read",
                       {{"EIO", true, EIO},
                        {"EAGAIN", true, EAGAIN},
                        {"EINTR", false, 0},
                        {"short", false, 0}},
                       "quorvale: cannot read standard input: "};
const Kind writeKind = {"write",
                        {{"EIO", true, EIO},
                         {"EAGAIN", false, 0},
                         {"EINTR", false, 0},
                         {"short", false, 0}},
                        "quorvale: cannot write standard output: "};
// The write that fails, at every call of a dialogue of large listings: an
// interrupted, partial or blocked write goes the same way through the same
// loop, which the other dialogues sweep at every one of their calls.
const Kind writeFailureKind = {
    "write", {{"EIO", true, EIO}}, "quorvale: cannot write standard output: "};
// An allocation that fails either ends the run out of memory or, where the
// program can do without it (the kept listing, the pipe widening's file),
// changes nothing.
const Kind allocKind = {
    "alloc", {{"ENOMEM", true, 0}}, "quorvale: out of memory"};
const Kind reallocKind = {"realloc", {{"ENOMEM", false, 0}}, ""};

// Empty when `run` is what the fault may lead to; otherwise what is wrong.
std::string judge(const Kind &kind, const Mode &mode, const ModelRun &expected,
                  const Outcome &run) {
  const bool mayFail = mode.fails;
  const bool maySucceed = !mode.fails || std::string(kind.name) == "alloc";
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
  if (std::string(kind.name) != "alloc") {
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
  const Kind *kind;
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
      {kept, &readKind},          {kept, &writeKind},
      {crossing, &readKind},      {crossing, &writeFailureKind},
      {built, &writeFailureKind}, {longKey, &readKind},
      {longKey, &writeKind},
  };
  // AddressSanitizer's allocator cannot be stood in for, and the coverage
  // counters' own dump at exit does not survive a failed malloc.
#ifndef QUORVALE_SANITIZED
  table.insert(table.end(), {{kept, &reallocKind}, {crossing, &reallocKind}});
#ifndef QUORVALE_COVERAGE
  table.insert(table.end(), {{kept, &allocKind},
                             {crossing, &allocKind},
                             {built, &allocKind},
                             {longKey, &allocKind}});
#endif
#endif
  return table;
}

INSTANTIATE_TEST_SUITE_P(Dialogues, FaultSweep, testing::ValuesIn(rows()),
                         [](const testing::TestParamInfo<Row> &paramInfo) {
                           std::string kind = paramInfo.param.kind->name;
                           kind[0] = static_cast<char>(kind[0] - 'a' + 'A');
                           return std::string(paramInfo.param.dialogue.name) +
                                  kind;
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

// Built listings take the same memory whatever their number: 150 of them
// fit in the address space that 3 need, but for 512 KiB for the pairs
// themselves. That space is found by halving.
TEST(FaultSweepMemory, BuiltListingsFitTheMemoryOfThree) {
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
  // that it ends in order, not out of memory.
  runner.setInput(many);
  const Outcome run = runner.run("", "", false, fits + (rlim_t{512} << 10));
  EXPECT_EQ(run.status, 0) << run.errors << "(3 listings fit in " << fits
                           << " bytes of address space)";
  EXPECT_EQ(run.errors, "");
}
#endif

} // namespace
