// The ends of runs, linked directly: a run of each kind of byte that stops
// at every place in and across its blocks, at every byte that stops it, and
// one that runs to the end. Built twice where the program may take AVX2: as
// the program has it, and with the baseline alone.
#include "runs.h"

#ifdef QUORVALE_AVX2_MASK_CHECKED
#include "runs_avx2.h"
#endif

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

struct RunKind {
  const char *name;
  const char *(*runEnd)(const char *from, const char *end);
  bool (*takes)(unsigned char byte);
};

const std::string blanks = " \t\n\v\f\r";

const RunKind kinds[] = {
    {"blanks", blanksEnd,
     [](unsigned char byte) {
       return blanks.find(static_cast<char>(byte)) != std::string::npos;
     }},
    {"key bytes", keyEnd,
     [](unsigned char byte) {
       return blanks.find(static_cast<char>(byte)) == std::string::npos;
     }},
    {"zeros", zerosEnd, [](unsigned char byte) { return byte == '0'; }},
    {"digits", digitsEnd,
     [](unsigned char byte) { return byte >= '0' && byte <= '9'; }},
};

std::string bytesWhere(bool (*takes)(unsigned char), bool taken) {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) {
    if (takes(static_cast<unsigned char>(byte)) == taken) {
      bytes += static_cast<char>(byte);
    }
  }
  return bytes;
}

// `length` bytes of the run, its bytes in turn from `phase` on.
std::string runOf(const std::string &alphabet, std::size_t length,
                  std::size_t phase) {
  std::string run;
  for (std::size_t at = 0; at < length; ++at) {
    run += alphabet[(phase + at * 7) % alphabet.size()];
  }
  return run;
}

TEST(RunsTest, EndAtEveryPlaceAndEveryByteThatStopsThem) {
  for (const RunKind &kind : kinds) {
    const std::string taken = bytesWhere(kind.takes, true);
    const std::string stops = bytesWhere(kind.takes, false);
    // The byte that stops the run, followed by more of the run, so that a
    // block test that misses the byte passes the block whole.
    const auto check = [&](std::size_t length, char stop) {
      const std::string text =
          runOf(taken, length, length) + stop + runOf(taken, 600, 3);
      const char *end = kind.runEnd(text.data(), text.data() + text.size());
      return end - text.data() == static_cast<std::ptrdiff_t>(length);
    };
    for (std::size_t length = 0; length <= 3 * 256 + 1; ++length) {
      const char stop = stops[length % stops.size()];
      EXPECT_TRUE(check(length, stop))
          << kind.name << ", stopped after " << length << " bytes by byte "
          << static_cast<int>(static_cast<unsigned char>(stop));
    }
    for (const char stop : stops) {
      for (const std::size_t length : {0U, 255U, 256U, 300U, 511U}) {
        EXPECT_TRUE(check(length, stop))
            << kind.name << ", stopped after " << length << " bytes by byte "
            << static_cast<int>(static_cast<unsigned char>(stop));
      }
    }
    // A run that nothing stops ends where the bytes do.
    for (std::size_t length = 0; length <= 2 * 256 + 1; ++length) {
      const std::string text = runOf(taken, length, 1);
      EXPECT_EQ(kind.runEnd(text.data(), text.data() + text.size()),
                text.data() + text.size())
          << kind.name << ", " << length << " bytes";
    }
  }
}

#ifdef QUORVALE_AVX2_MASK_CHECKED
// Where the suite runs this binary again with AVX2 masked through glibc's
// tunables, the mask must have taken, or the runs above were AVX2's again.
TEST(RunsTest, TakeTheBaselineWhereAvx2IsMasked) {
  const char *tunables = std::getenv("GLIBC_TUNABLES");
  if (tunables == nullptr ||
      std::string(tunables).find("hwcaps=-AVX2") == std::string::npos) {
    GTEST_SKIP() << "AVX2 is not masked in this run";
  }
  EXPECT_FALSE(avx2Usable());
}
#endif

} // namespace
