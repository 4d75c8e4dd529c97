// The program as a whole, driven over pipes: prompts appear before each read,
// and large tables and long keys are listed in full, checked against the
// plain model of the dialogue in dialogue_model.h.
#include "child_process.h"
#include "dialogue_model.h"
#include "first_difference.h"
#include "read_file.h"
#include "seeded_random.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::int32_t>>;

std::string inputFor(std::int32_t M, const Pairs &pairs) {
  std::ostringstream in;
  in << M << "\n";
  for (const auto &[key, value] : pairs) {
    in << key << " " << value << "\n";
  }
  return in.str();
}

// Keys of random letters and lengths, so that their sums, and so their
// buckets, spread over a large table; values of both signs.
Pairs letterPairs(std::uint32_t seed, int count) {
  Random random(seed);
  Pairs pairs;
  for (int n = 0; n < count; ++n) {
    std::string key(static_cast<std::size_t>(1 + random.below(900)), 'a');
    for (char &letter : key) {
      letter = static_cast<char>('a' + random.below(26));
    }
    pairs.emplace_back(key, random.below(65536) - 30000);
  }
  return pairs;
}

TEST(DialogueTest, ShowsEachPromptBeforeWaitingForItsAnswer) {
  const std::pair<const char *, const char *> exchanges[] = {
      {"(# of buckets, ex:10): ", "10\n"},
      {"Enter a string key word to insert: ", "cat\n"},
      {"Enter an integer value word go with cat: ", "1\n"},
      {"Enter a string key word to insert: ", "dog\n"},
      {"Enter an integer value word go with dog: ", "2\n"},
      {"Enter a string key word to insert: ", "apple\n"},
      {"Enter an integer value word go with apple: ", "3\n"},
  };
  // Whoever feeds the program may make its input non-blocking: a read that
  // finds the pipe empty must then wait, as one that blocks does.
  const struct {
    const char *what;
    bool (*prepare)();
  } inputs[] = {
      {"a pipe", nullptr},
      {"a non-blocking pipe",
       [] { return fcntl(STDIN_FILENO, F_SETFL, O_NONBLOCK) == 0; }},
  };
  for (const auto &input : inputs) {
    RunningChild running(
        startChild(QUORVALE_PROGRAM, {0, nullptr, input.prepare}));
    const Child &child = running.child;
    ASSERT_GT(child.pid, 0);
    std::string seen;
    for (const auto &[prompt, answer] : exchanges) {
      ASSERT_TRUE(readUntil(child, seen, prompt, 10))
          << input.what << ": the program did not show \"" << prompt
          << "\" while waiting; it showed:\n"
          << seen;
      const std::string line = answer;
      ASSERT_EQ(writeToChild(child.input, line.data(), line.size()),
                static_cast<ssize_t>(line.size()));
    }
    const Finished rest = finishChild(running, "", 10);
    EXPECT_EQ(seen + rest.output,
              readFile(std::string(TRANSCRIPTS) + "/worked.out"))
        << input.what;
    EXPECT_EQ(rest.errors, "") << input.what;
    EXPECT_EQ(rest.status, 0) << input.what;
    EXPECT_FALSE(rest.timedOut) << input.what;
  }
}

// A value past its bound ends at the first byte that is not a digit: what
// follows is not waited for, and the failed read ends the dialogue without
// another read. Standard input stays open, so a read more would hang. The
// long values end in a byte next to the digits, in a block of digits that
// runs on to the end of what was sent.
TEST(DialogueTest, EndsAValuePastItsBoundWithoutReadingOn) {
  std::vector<std::string> values = {"99999999999\n", "-2147483649 ",
                                     "+4294967296x"};
  for (std::size_t lane = 0; lane < 8; ++lane) {
    const std::size_t length = 600 + 32 * lane; // the byte in every lane
    values.push_back(std::string(length, '9') + ":" + std::string(600, '9'));
    values.push_back("-" + std::string(length, '1') + "/" +
                     std::string(600, '1'));
  }
  for (const std::string &value : values) {
    RunningChild running(startChild(QUORVALE_PROGRAM));
    const Child &child = running.child;
    ASSERT_GT(child.pid, 0);
    std::string seen;
    for (const auto &[prompt, answer] :
         {std::pair<const char *, const char *>{"ex:10): ", "10\n"},
          {"insert: ", "cat\n"},
          {"go with cat: ", value.c_str()}}) {
      ASSERT_TRUE(readUntil(child, seen, prompt, 10)) << seen;
      const std::string line = answer;
      ASSERT_EQ(writeToChild(child.input, line.data(), line.size()),
                static_cast<ssize_t>(line.size()));
    }
    EXPECT_TRUE(readUntil(child, seen, "Table load factor = 0.1\n", 10))
        << "after the value " << value << " the program showed:\n"
        << seen;
    const Finished rest = finishChild(running, "", 10);
    EXPECT_EQ(rest.status, 0) << value;
  }
}

// A system whose pipes may hold no more than 4096 bytes, seen by the child
// alone: a file that says so, mounted over the limit in a mount namespace of
// its own.
std::string lowLimitFile;

bool lowerPipeLimit() {
  return unshare(CLONE_NEWNS) == 0 &&
         mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         mount(lowLimitFile.c_str(), "/proc/sys/fs/pipe-max-size", nullptr,
               MS_BIND, nullptr) == 0;
}

// The program widens a pipe on its standard output for large listings, but
// must never narrow it: not one that is wider already, nor one wider than a
// low system limit. Each case needs privileges that a test may lack.
TEST(DialogueTest, NeverNarrowsItsOutputPipe) {
  char path[] = "/tmp/quorvale-pipe-limit-XXXXXX";
  const int file = mkstemp(path);
  ASSERT_GE(file, 0);
  ASSERT_EQ(write(file, "4096\n", 5), 5);
  close(file);
  lowLimitFile = path;
  struct Case {
    const char *what;
    int startingSize;
    bool (*prepare)();
  } cases[] = {
      {"a pipe of 4 MiB", 4 << 20, nullptr},
      {"a pipe of 64 KiB under a limit of 4096 bytes", 64 << 10,
       lowerPipeLimit},
  };
  int ran = 0;
  for (const Case &c : cases) {
    const Child child =
        startChild(QUORVALE_PROGRAM, {c.startingSize, nullptr, c.prepare});
    if (child.pid <= 0) {
      continue; // the pipe cannot be that wide here
    }
    std::string seen;
    const bool prompted = readUntil(child, seen, "(# of buckets, ex:10): ", 10);
    const int size = fcntl(child.output, F_GETPIPE_SZ);
    const Finished rest = finishChild(child, "10\ncat 1\ndog 2\napple 3\n", 10);
    if (!prompted && rest.status == 125) {
      continue; // no mount namespace here
    }
    ++ran;
    EXPECT_EQ(size, c.startingSize) << c.what;
    EXPECT_EQ(seen + rest.output,
              readFile(std::string(TRANSCRIPTS) + "/worked.out"))
        << c.what;
  }
  unlink(path);
  if (ran == 0) {
    GTEST_SKIP() << "neither a pipe wider than the system limit nor a mount "
                    "namespace is allowed here";
  }
}

// A pipe of the usual 64 KiB is widened to 1 MiB, or to the system's limit
// where that is lower, before anything is written: a large listing through a
// pipe then costs a third of the time.
TEST(DialogueTest, WidensItsOutputPipe) {
  long limit = 0;
  std::istringstream(readFile("/proc/sys/fs/pipe-max-size")) >> limit;
  ASSERT_GT(limit, 0) << "no pipe limit to be read";
  const long wanted = std::min(limit, 1L << 20);
  // The system rounds a pipe's size up to a power of two of pages.
  long expected = 4096;
  while (expected < wanted) {
    expected *= 2;
  }
  expected = std::max(expected, 64L << 10);
  RunningChild running(startChild(QUORVALE_PROGRAM, {64 << 10, nullptr, {}}));
  const Child &child = running.child;
  ASSERT_GT(child.pid, 0);
  std::string seen;
  ASSERT_TRUE(readUntil(child, seen, "(# of buckets, ex:10): ", 10));
  EXPECT_EQ(fcntl(child.output, F_GETPIPE_SZ), expected);
  const Finished rest = finishChild(running, "10\ncat 1\ndog 2\napple 3\n", 10);
  EXPECT_EQ(seen + rest.output,
            readFile(std::string(TRANSCRIPTS) + "/worked.out"));
  EXPECT_EQ(rest.status, 0);
}

TEST(DialogueTest, ListsLargeTablesInFull) {
  struct Case {
    std::int32_t M;
    Pairs pairs;
  };
  const std::vector<Case> cases = {
      {20000, {{"cat", 1}, {"act", 2}}},
      {100000, letterPairs(1, 40)},
      {123457, letterPairs(2, 40)},
      {2001, letterPairs(3, 40)},
      // Past a million buckets, so that the listing's template takes a
      // fourth leading digit.
      {1000003, letterPairs(4, 3)},
  };
  for (const Case &c : cases) {
    const std::string input = inputFor(c.M, c.pairs);
    const Finished finished = runProgram(QUORVALE_PROGRAM, input, 60);
    const std::string expected = modelDialogue(input).output;
    EXPECT_TRUE(finished.output == expected)
        << "M = " << c.M << ": " << firstDifference(expected, finished.output);
    EXPECT_EQ(finished.status, 0) << "M = " << c.M;
    EXPECT_EQ(finished.errors, "") << "M = " << c.M;
  }
}

// Keys longer than the program's 64 KiB output buffer go around it: in the
// value prompt, the listing and the collision report.
TEST(DialogueTest, WritesKeysLongerThanTheOutputBuffer) {
  const std::string longKey(std::size_t{2} << 20, 'k');
  const Pairs pairs = {{"a", 1}, {longKey, 2}, {longKey + "k", 3}};
  const std::string input = inputFor(10, pairs);
  const Finished finished = runProgram(QUORVALE_PROGRAM, input, 60);
  const std::string expected = modelDialogue(input).output;
  EXPECT_TRUE(finished.output == expected)
      << firstDifference(expected, finished.output);
  EXPECT_EQ(finished.status, 0);
  EXPECT_EQ(finished.errors, "");
}

// The program stops reading at a bad bucket count, so most of a long input
// meets a closed pipe: the run must still end in order, and the test with it.
TEST(DialogueTest, EndsAtABadBucketCountWhateverFollows) {
  const std::string input = "0\n" + std::string(std::size_t{4} << 20, 'x');
  const Finished finished = runProgram(QUORVALE_PROGRAM, input, 60);
  const ModelRun expected = modelDialogue(input);
  EXPECT_EQ(finished.output, expected.output);
  EXPECT_EQ(finished.errors, expected.errors);
  EXPECT_EQ(finished.status, 1);
}

// The load factor in six significant digits, fixed or exponent form as fits,
// each whole run exactly as the model writes it.
TEST(DialogueTest, WritesLoadFactorInShortestForm) {
  const struct {
    const char *input;
    const char *lastLine;
  } cases[] = {
      {"20000\ncat 1\ncat 2\n", "Table load factor = 5e-05\n"},
      {"1000003\nx 1\nx 2\n", "Table load factor = 9.99997e-07\n"},
      {"7\na 1\nb 2\nc 3\n", "Table load factor = 0.285714\n"},
      {"8\na 1\nb 2\nb 3\n", "Table load factor = 0.25\n"},
  };
  for (const auto &c : cases) {
    const Finished finished = runProgram(QUORVALE_PROGRAM, c.input, 60);
    const std::string expected = modelDialogue(c.input).output;
    EXPECT_TRUE(finished.output == expected)
        << c.input << firstDifference(expected, finished.output);
    const std::string last = c.lastLine;
    EXPECT_TRUE(
        expected.size() >= last.size() &&
        expected.compare(expected.size() - last.size(), last.size(), last) == 0)
        << "the model ends otherwise: " << c.input;
    EXPECT_EQ(finished.status, 0) << c.input;
    EXPECT_EQ(finished.errors, "") << c.input;
  }
}

// A reader may make the pipe it shares with the program non-blocking: a
// write that finds the pipe full then waits for room instead of failing.
bool nonBlockingOutput() {
  return fcntl(STDOUT_FILENO, F_SETFL, O_NONBLOCK) == 0;
}

TEST(DialogueTest, WaitsWhileANonBlockingOutputPipeIsFull) {
  const std::string input = "2000000\nm 1\nmm 2\nm 3\n";
  const Finished finished = finishChild(
      startChild(QUORVALE_PROGRAM, {0, nullptr, nonBlockingOutput}), input, 60);
  const std::string expected = modelDialogue(input).output;
  EXPECT_TRUE(finished.output == expected)
      << firstDifference(expected, finished.output);
  EXPECT_EQ(finished.errors, "");
  EXPECT_EQ(finished.status, 0);
}

} // namespace
