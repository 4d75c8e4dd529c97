// Thousands of generated inputs, from well-formed dialogues to pure noise.
// For each one the program must end in time and write, byte for byte, what
// the plain model of the dialogue in dialogue_model.h writes, with the same
// standard error and exit status.
//
// A failure names its seed; QUORVALE_SEED=N runs that case alone.
//
// Its parts: generating (the kinds of input and how each is made), then
// checking (a case run and judged against the model, and the tests).
#include "child_process.h"
#include "dialogue_model.h"
#include "first_difference.h"
#include "seeded_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::int32_t>>;

constexpr std::uint32_t casesPerKind = 600;
constexpr double secondsPerRun = 5;

// --- generating -----------------------------------------------------------

std::string separator(Random &random) {
  static const char *const choices[] = {" ",  "\n", "\t", "\r\n",
                                        "  ", "\v", "\f", " \n\t"};
  return choices[random.below(8)];
}

// Letters, digits, the listing's own punctuation and bytes 0x80 to 0xFF; now
// and then a long key.
std::string randomKey(Random &random) {
  static const std::string plain = "abcdefghijklmnopqrstuvwxyzABCXYZ0123456789"
                                   ":(),-+_.";
  const int length =
      random.chance(3) ? 200 + random.below(1800) : 1 + random.below(12);
  std::string key;
  for (int n = 0; n < length; ++n) {
    key += random.chance(25) ? static_cast<char>(0x80 + random.below(0x80))
                             : plain[static_cast<std::size_t>(random.below(
                                   static_cast<int>(plain.size())))];
  }
  return key;
}

std::int32_t randomBucketCount(Random &random) {
  if (random.chance(50)) {
    return 1 + random.below(20);
  }
  return random.chance(80) ? 21 + random.below(480) : 501 + random.below(4500);
}

// New keys, anagrams of earlier ones and repeats, with values of both signs.
Pairs randomPairs(Random &random) {
  Pairs pairs;
  const int count = 1 + random.below(40);
  for (int n = 0; n < count; ++n) {
    std::string key;
    if (pairs.empty() || random.chance(60)) {
      key = randomKey(random);
    } else {
      key = pairs[static_cast<std::size_t>(
                      random.below(static_cast<int>(pairs.size())))]
                .first;
      if (random.chance(50)) {
        std::shuffle(key.begin(), key.end(), random.engine);
      }
    }
    const auto value = static_cast<std::int32_t>(random.engine());
    pairs.emplace_back(key, value);
  }
  return pairs;
}

std::string dialogueText(Random &random, std::int32_t M, const Pairs &pairs) {
  std::string text = std::to_string(M);
  for (const auto &[key, value] : pairs) {
    text += separator(random) + key + separator(random);
    if (value >= 0 && random.chance(10)) {
      text += "+";
    }
    text += std::to_string(value);
  }
  if (random.chance(50)) {
    text += separator(random);
  }
  return text;
}

std::string wellFormed(Random &random) {
  const std::int32_t M = randomBucketCount(random);
  return dialogueText(random, M, randomPairs(random));
}

// Values with trailing letters, beyond the 32-bit range or with no digits.
std::string oddValues(Random &random) {
  static const char *const odd[] = {
      "12abc", "2147483648", "-2147483649", "99999999999999999999",
      "x",     "-",          "+",           "--5",
      "0x1F",  "7:"};
  const std::int32_t M = randomBucketCount(random);
  std::string text = std::to_string(M);
  for (const auto &pair : randomPairs(random)) {
    text += separator(random) + pair.first + separator(random);
    text +=
        random.chance(15) ? odd[random.below(10)] : std::to_string(pair.second);
  }
  return text;
}

std::string truncated(Random &random) {
  std::string text = wellFormed(random);
  text.resize(static_cast<std::size_t>(
      random.below(static_cast<int>(text.size()) + 1)));
  return text;
}

std::string randomBytes(Random &random, int most) {
  std::string bytes(static_cast<std::size_t>(random.below(most + 1)), '\0');
  for (char &byte : bytes) {
    byte = static_cast<char>(random.below(256));
  }
  return bytes;
}

std::string noiseAfterCount(Random &random) {
  return std::to_string(1 + random.below(30)) + separator(random) +
         randomBytes(random, 400);
}

std::string pureNoise(Random &random) { return randomBytes(random, 200); }

// A run of up to 700 bytes, all `byte` or, half the time, any of `choices`:
// long enough to end at every place in and across the reader's blocks.
std::string longRun(Random &random, const std::string &choices) {
  std::string run(static_cast<std::size_t>(random.below(701)), '\0');
  const char one = choices[static_cast<std::size_t>(
      random.below(static_cast<int>(choices.size())))];
  const bool mixed = random.chance(50);
  for (char &byte : run) {
    byte = mixed ? choices[static_cast<std::size_t>(
                       random.below(static_cast<int>(choices.size())))]
                 : one;
  }
  return run;
}

// Long runs of every kind the reader passes a block at a time: whitespace
// of each of the six bytes and mixed, keys of every byte that is not
// whitespace (control bytes and bytes from 0x80 up among them), leading
// zeros and digits past a value's bound.
std::string longRuns(Random &random) {
  static const std::string blanks = " \t\n\v\f\r";
  static const std::string keyBytes = [] {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) {
      if (blanks.find(static_cast<char>(byte)) == std::string::npos) {
        bytes += static_cast<char>(byte);
      }
    }
    return bytes;
  }();
  std::string text = std::to_string(randomBucketCount(random));
  const int pairs = 1 + random.below(6);
  for (int n = 0; n < pairs; ++n) {
    text += " " + longRun(random, blanks) + "k" + longRun(random, keyBytes) +
            longRun(random, blanks) + " ";
    if (random.chance(30)) {
      text += random.chance(50) ? "-" : "+";
    }
    text += longRun(random, "0");
    if (random.chance(20)) {
      text += longRun(random, "0123456789");
    } else if (!random.chance(10)) {
      text += std::to_string(random.below(100000));
    }
  }
  return text + longRun(random, blanks);
}

// --- checking -------------------------------------------------------------

// Empty when the run wrote exactly what the model writes, with the model's
// standard error and exit status; otherwise what differs.
std::string difference(const std::string &input, const Finished &finished) {
  if (finished.timedOut) {
    return "did not end within the deadline";
  }
  const ModelRun expected = modelDialogue(input);
  if (finished.output != expected.output) {
    return "standard output differs: " +
           firstDifference(expected.output, finished.output);
  }
  if (finished.errors != expected.errors) {
    return "standard error \"" + finished.errors + "\", expected \"" +
           expected.errors + "\"";
  }
  if (finished.status != expected.status) {
    return "exit status " + std::to_string(finished.status) + ", expected " +
           std::to_string(expected.status);
  }
  return "";
}

std::string shown(const std::string &bytes) {
  std::string text;
  for (const char byte : bytes.substr(0, 300)) {
    const auto code = static_cast<unsigned char>(byte);
    if (code >= 0x20 && code < 0x7F && byte != '\\') {
      text += byte;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
      text += escaped;
    }
  }
  return bytes.size() > 300 ? text + "..." : text;
}

constexpr std::uint32_t kinds = 6;

// The seeds to run: kind * 1000000 + case number, every case of the kind, or
// the one QUORVALE_SEED names. A seed that names no case is a failure, so
// that a replay that runs nothing cannot pass for one that passed.
void runKind(std::uint32_t kind, std::string (*generate)(Random &)) {
  std::uint32_t first = kind * 1000000;
  std::uint32_t end = first + casesPerKind;
  if (const char *only = std::getenv("QUORVALE_SEED")) {
    char *stop = nullptr;
    const unsigned long seed = std::strtoul(only, &stop, 10);
    ASSERT_TRUE(stop != only && *stop == '\0' && seed / 1000000 >= 1 &&
                seed / 1000000 <= kinds && seed % 1000000 < casesPerKind)
        << "QUORVALE_SEED=" << only
        << " names no case: seeds are K * 1000000 + N, for a kind K from 1 to "
        << kinds << " and N below " << casesPerKind;
    first = static_cast<std::uint32_t>(seed);
    end = first / 1000000 == kind ? first + 1 : first;
  }
  for (std::uint32_t seed = first; seed < end; ++seed) {
    Random random(seed);
    const std::string input = generate(random);
    const Finished finished =
        runProgram(QUORVALE_PROGRAM, input, secondsPerRun);
    const std::string broken = difference(input, finished);
    ASSERT_EQ(broken, "") << "seed " << seed
                          << " (replay with QUORVALE_SEED=" << seed
                          << "), input: \"" << shown(input) << "\"";
  }
}

TEST(GeneratedInputTest, WellFormedDialogues) { runKind(1, wellFormed); }
TEST(GeneratedInputTest, OddValues) { runKind(2, oddValues); }
TEST(GeneratedInputTest, TruncatedInput) { runKind(3, truncated); }
TEST(GeneratedInputTest, NoiseAfterBucketCount) { runKind(4, noiseAfterCount); }
TEST(GeneratedInputTest, PureNoise) { runKind(5, pureNoise); }
TEST(GeneratedInputTest, LongRuns) { runKind(6, longRuns); }

} // namespace
