// Thousands of generated inputs, from well-formed dialogues to pure noise.
// For each one the program must end in time with the right exit status, and
// its output must keep the dialogue's invariants. The checker follows the
// output against its own model of the table, built from the buckets and
// values the output reports, so it needs no second reader of the input.
//
// A failure names its seed; QUORVALE_SEED=N runs that case alone.
#include "child_process.h"
#include "reference_bucket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::int32_t>>;

constexpr std::uint32_t casesPerKind = 600;
constexpr double secondsPerRun = 5;
constexpr std::int64_t largestInt32 = 2147483647;

struct Generated {
  std::string input;
  // Set where every pair is well-formed: the output must show exactly these
  // keys and values, in this order.
  std::optional<Pairs> pairs;
};

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

// --- generating -----------------------------------------------------------

struct Random {
  std::mt19937 engine;
  explicit Random(std::uint32_t seed) : engine(seed) {}
  int below(int bound) {
    return std::uniform_int_distribution<int>(0, bound - 1)(engine);
  }
  bool chance(int percent) { return below(100) < percent; }
};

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

Generated wellFormed(Random &random) {
  const std::int32_t M = randomBucketCount(random);
  Pairs pairs = randomPairs(random);
  return {dialogueText(random, M, pairs), std::move(pairs)};
}

// Values with trailing letters, beyond the 32-bit range or with no digits.
Generated oddValues(Random &random) {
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
  return {text, std::nullopt};
}

Generated truncated(Random &random) {
  std::string text = wellFormed(random).input;
  text.resize(static_cast<std::size_t>(
      random.below(static_cast<int>(text.size()) + 1)));
  return {text, std::nullopt};
}

std::string randomBytes(Random &random, int most) {
  std::string bytes(static_cast<std::size_t>(random.below(most + 1)), '\0');
  for (char &byte : bytes) {
    byte = static_cast<char>(random.below(256));
  }
  return bytes;
}

Generated noiseAfterCount(Random &random) {
  return {std::to_string(1 + random.below(30)) + separator(random) +
              randomBytes(random, 400),
          std::nullopt};
}

Generated pureNoise(Random &random) {
  return {randomBytes(random, 200), std::nullopt};
}

// --- checking -------------------------------------------------------------

// The bucket count the input starts with, if it is a valid one, and where it
// ends.
std::optional<std::pair<std::int32_t, std::size_t>>
leadingBucketCount(const std::string &input) {
  std::size_t at = 0;
  while (at < input.size() && isSpace(input[at])) {
    ++at;
  }
  bool negative = false;
  if (at < input.size() && (input[at] == '+' || input[at] == '-')) {
    negative = input[at] == '-';
    ++at;
  }
  const std::size_t digits = at;
  std::int64_t value = 0;
  for (; at < input.size() && input[at] >= '0' && input[at] <= '9'; ++at) {
    value = std::min(value * 10 + (input[at] - '0'), largestInt32 + 1);
  }
  if (at == digits || negative || value < 1 || value > largestInt32) {
    return std::nullopt;
  }
  return std::make_pair(static_cast<std::int32_t>(value), at);
}

std::string loadFactor(int inserted, std::int32_t M) {
  std::ostringstream text;
  text << static_cast<double>(inserted) / static_cast<double>(M);
  return text.str();
}

struct Cursor {
  const std::string &text;
  std::size_t at = 0;

  bool take(std::string_view expected) {
    if (text.compare(at, expected.size(), expected) != 0) {
      return false;
    }
    at += expected.size();
    return true;
  }
  bool atEnd() const { return at == text.size(); }
  // A decimal integer as the program writes one: an optional "-", no leading
  // zeros.
  std::optional<std::int64_t> integer() {
    const std::size_t start = at;
    if (at < text.size() && text[at] == '-') {
      ++at;
    }
    const std::size_t digits = at;
    while (at < text.size() && at - digits < 12 && text[at] >= '0' &&
           text[at] <= '9') {
      ++at;
    }
    if (at == digits || (text[digits] == '0' && at - digits > 1) ||
        (text[digits] == '0' && digits != start)) {
      at = start;
      return std::nullopt;
    }
    return std::stoll(text.substr(start, at - start));
  }
};

struct Stored {
  std::string key;
  std::int64_t value;
};

void appendEntries(std::string &listing,
                   const std::map<std::int32_t, Stored> &table,
                   std::int32_t from, std::int32_t to) {
  for (std::int32_t i = from; i < to; ++i) {
    listing += "B" + std::to_string(i) + "(";
    const auto stored = table.find(i);
    if (stored != table.end()) {
      listing +=
          stored->second.key + ":" + std::to_string(stored->second.value);
    }
    listing += "), ";
  }
}

const std::string countError = "quorvale: the number of buckets must be a "
                               "whole number from 1 to 2147483647\n";

// Empty when the run keeps every invariant; otherwise the first one broken.
std::string violation(const Generated &generated, const Finished &finished) {
  if (finished.timedOut) {
    return "did not end within the deadline";
  }
  Cursor out{finished.output};
  if (!out.take("Quorvale\nEnter an INTEGER SIZE for your hash table (# of "
                "buckets, ex:10): ")) {
    return "banner or bucket-count prompt differs";
  }
  const auto count = leadingBucketCount(generated.input);
  if (!count) {
    if (!out.take("\n") || !out.atEnd()) {
      return "an invalid bucket count must end the prompt's line, and output";
    }
    if (finished.status != 1 || finished.errors != countError) {
      return "an invalid bucket count must give status 1 and its message, "
             "got status " +
             std::to_string(finished.status) + " and \"" + finished.errors +
             "\"";
    }
    return "";
  }
  const auto [M, countEnd] = *count;
  if (finished.status != 0 || !finished.errors.empty()) {
    return "status " + std::to_string(finished.status) +
           " and standard error \"" + finished.errors +
           "\" for a valid bucket count";
  }
  if (!out.take("Your hash function will create values from zero to " +
                std::to_string(M - 1) + "\n")) {
    return "range line differs";
  }
  const bool keyFollows =
      std::any_of(generated.input.begin() + static_cast<long>(countEnd),
                  generated.input.end(), [](char c) { return !isSpace(c); });

  std::map<std::int32_t, Stored> table;
  int inserted = 0;
  for (std::size_t pass = 0;; ++pass) {
    const std::string where = "pass " + std::to_string(pass) + ": ";
    if (!out.take("Enter a string key word to insert: ")) {
      return where + "key prompt missing";
    }
    if (pass == 0 && !keyFollows) {
      return out.take("\n") && out.atEnd()
                 ? ""
                 : where + "input without a key must end the prompt's line";
    }
    if (!out.take("Enter an integer value word go with ")) {
      return where + "value prompt missing";
    }
    const std::size_t lineEnd = finished.output.find('\n', out.at);
    if (lineEnd == std::string::npos || lineEnd < out.at + 3 ||
        finished.output.compare(lineEnd - 2, 2, ": ") != 0) {
      return where + "value prompt does not end in \": \" and a newline";
    }
    const std::string key =
        finished.output.substr(out.at, lineEnd - 2 - out.at);
    out.at = lineEnd;
    if (std::any_of(key.begin(), key.end(), isSpace)) {
      return where + "key \"" + key + "\" holds whitespace";
    }
    if (generated.pairs) {
      const Pairs &pairs = *generated.pairs;
      const std::string &typed = pairs[std::min(pass, pairs.size() - 1)].first;
      if (key != typed) {
        return where + "key \"" + key + "\" where \"" + typed + "\" was typed";
      }
    }
    if (!out.take("\nYour key word hashed to ")) {
      return where + "bucket report missing";
    }
    const auto bucket = out.integer();
    if (!bucket || *bucket != referenceBucket(key, M) || !out.take("\n")) {
      return where + "bucket report differs from " +
             std::to_string(referenceBucket(key, M));
    }
    const auto bucketId = static_cast<std::int32_t>(*bucket);

    const auto taken = table.find(bucketId);
    if (taken != table.end()) {
      if (!out.take("\nAbort - " + key + " collides with " + taken->second.key +
                    "\nTable load factor = " + loadFactor(inserted, M) +
                    "\n") ||
          !out.atEnd()) {
        return where + "collision report or load factor differs";
      }
      return "";
    }

    std::string before;
    appendEntries(before, table, 0, bucketId);
    before += "B" + std::to_string(bucketId) + "(" + key + ":";
    if (!out.take(before)) {
      return where + "listing differs before the new entry";
    }
    const auto value = out.integer();
    if (!value || *value < -largestInt32 - 1 || *value > largestInt32) {
      return where + "listing shows no 32-bit value for the new entry";
    }
    if (generated.pairs && pass < generated.pairs->size() &&
        *value != (*generated.pairs)[pass].second) {
      return where + "listing shows value " + std::to_string(*value) +
             " where " + std::to_string((*generated.pairs)[pass].second) +
             " was typed";
    }
    std::string after = "), ";
    appendEntries(after, table, bucketId + 1, M);
    if (!out.take(after + "\n")) {
      return where + "listing differs after the new entry";
    }
    table[bucketId] = {key, *value};
    ++inserted;
  }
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

constexpr std::uint32_t kinds = 5;

// The seed QUORVALE_SEED names, if it is set: kind * 1000000 + case number.
std::optional<std::uint32_t> replaySeed() {
  const char *only = std::getenv("QUORVALE_SEED");
  if (only == nullptr) {
    return std::nullopt;
  }
  char *end = nullptr;
  const unsigned long seed = std::strtoul(only, &end, 10);
  if (end == only || *end != '\0' || seed / 1000000 < 1 ||
      seed / 1000000 > kinds || seed % 1000000 >= casesPerKind) {
    return 0; // names no case
  }
  return static_cast<std::uint32_t>(seed);
}

void runKind(std::uint32_t kind, Generated (*generate)(Random &)) {
  std::uint32_t first = kind * 1000000;
  std::uint32_t end = first + casesPerKind;
  if (const auto only = replaySeed()) {
    first = *only;
    end = first / 1000000 == kind ? first + 1 : first;
  }
  for (std::uint32_t seed = first; seed < end; ++seed) {
    Random random(seed);
    const Generated generated = generate(random);
    const Finished finished =
        runProgram(QUORVALE_PROGRAM, generated.input, secondsPerRun);
    const std::string broken = violation(generated, finished);
    ASSERT_EQ(broken, "") << "seed " << seed
                          << " (replay with QUORVALE_SEED=" << seed
                          << "), input: \"" << shown(generated.input) << "\"";
  }
}

// A replay that runs nothing must not pass for a replay that passed.
TEST(GeneratedInputTest, ReplaySeedNamesACase) {
  const auto only = replaySeed();
  EXPECT_NE(only, std::optional<std::uint32_t>(0))
      << "QUORVALE_SEED=" << std::getenv("QUORVALE_SEED")
      << " names no case: seeds are K * 1000000 + N, for a kind K from 1 to "
      << kinds << " and N below " << casesPerKind;
}

TEST(GeneratedInputTest, WellFormedDialogues) { runKind(1, wellFormed); }
TEST(GeneratedInputTest, OddValues) { runKind(2, oddValues); }
TEST(GeneratedInputTest, TruncatedInput) { runKind(3, truncated); }
TEST(GeneratedInputTest, NoiseAfterBucketCount) { runKind(4, noiseAfterCount); }
TEST(GeneratedInputTest, PureNoise) { runKind(5, pureNoise); }

} // namespace
