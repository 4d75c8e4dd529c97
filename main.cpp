// Quorvale: key words go into a hash table that has no collision handling;
// the first key whose bucket is taken ends the run.

#include "hash.h"
#include "output.h"
#include "table.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

namespace {

// The read is what failed, so that is what the line names, even where the
// same cause (a terminal that hung up) keeps the prompt's line from being
// ended.
[[noreturn]] void failInput(int cause) {
  put("\n");
  flushAsFarAsPossible();
  failRun("read standard input", cause);
}

// A prompt must be on the screen before the program waits for its answer.
// The stream sets badbit only when reading itself failed; the end of input
// and text that is no number set failbit alone, and the dialogue goes on.
template <typename Target> void readInto(Target &target) {
  flushOutput();
  errno = 0;
  std::cin >> target;
  if (std::cin.bad()) {
    failInput(errno != 0 ? errno : EIO);
  }
}

// Six significant digits, fixed or exponent form as fits, trailing zeros
// dropped: 0.2, 1, 0.333333, 5e-05.
void putLoadFactor(double loadFactor) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%g", loadFactor);
  put(std::string_view(text, static_cast<std::size_t>(length)));
}

} // namespace

int main() {
  startOutput();
  // Input comes only through std::cin and output only through the output
  // buffer, so the two need no stdio synchronisation and no tie: every read
  // is preceded by an explicit flush instead.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);

  put("Quorvale\n");
  put("Enter an INTEGER SIZE for your hash table (# of buckets, ex:10): ");
  std::int32_t M = 0;
  readInto(M);
  if (!std::cin || M < 1) {
    endPromptLine();
    std::fputs("quorvale: the number of buckets must be a whole number from 1 "
               "to 2147483647\n",
               stderr);
    return 1;
  }
  put("Your hash function will create values from zero to ");
  putInt(std::int64_t{M} - 1);
  put("\n");
  flushOutput();

  const TableHandle table = makeTable(M);
  std::int32_t bucketsUsed = 0;
  std::string myWord;
  std::int32_t myValue = 0;
  std::int32_t bucketId = 0;

  for (;;) {
    put("Enter a string key word to insert: ");
    readInto(myWord);
    if (myWord.empty()) {
      // Input ended before any key: there is nothing to hash or report.
      endPromptLine();
      return 0;
    }
    put("Enter an integer value word go with ");
    put(myWord);
    put(": ");
    readInto(myValue);

    bucketId = myHash2(myWord, M);
    put("\nYour key word hashed to ");
    putInt(bucketId);
    put("\n");
    flushOutput();
    if (bucketTaken(*table, bucketId)) {
      break;
    }
    storePair(*table, bucketId, myWord, myValue);
    writeListing(*table);
    ++bucketsUsed;
  }

  put("\nAbort - ");
  put(myWord);
  put(" collides with ");
  put(storedKey(*table, bucketId));
  put("\n");
  flushOutput();
  put("Table load factor = ");
  putLoadFactor(static_cast<double>(bucketsUsed) / static_cast<double>(M));
  put("\n");
  flushOutput();
  return 0;
}
