// Quorvale: key words go into a hash table that has no collision handling;
// the first key whose bucket is taken ends the run.

#include "hash.h"
#include "memory.h"
#include "output.h"
#include "platform.h"
#include "reader.h"
#include "table.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A prompt must be on the screen before the program waits for its answer.
// Input from a file never waits: there the output goes out a buffer at a
// time, a few writes for a whole dialogue of listings.
const bool inputMayWaitForAnswer = inputMayWait();

void showWhatWasPut() {
  if (inputMayWaitForAnswer) {
    flushOutput();
  }
}

// False when nothing could be read; the dialogue goes on all the same.
bool readInto(std::string &word) {
  showWhatWasPut();
  return readWord(word);
}

bool readInto(std::int32_t &number) {
  showWhatWasPut();
  return readNumber(number);
}

// Six significant digits, fixed or exponent form as fits, trailing zeros
// dropped: 0.2, 1, 0.333333, 5e-05.
void putLoadFactor(double loadFactor) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%g", loadFactor);
  put(std::string_view(text, static_cast<std::size_t>(length)));
}

// The whole dialogue, from the bucket count to the collision report: the
// run's exit status.
int dialogue() {
  endRunWhenMemoryRunsOut();
  startOutput();

  put("Quorvale\n");
  put("Enter an INTEGER SIZE for your hash table (# of buckets, ex:10): ");
  std::int32_t M = 0;
  if (!readInto(M) || M < 1) {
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
    const bool newKey = readInto(myWord);
    if (myWord.empty()) {
      // Input ended before any key: there is nothing to hash or report.
      endPromptLine();
      return 0;
    }
    put("Enter an integer value word go with ");
    put(myWord);
    put(": ");
    readInto(myValue);

    // A key that could not be read leaves the last one in place, and with it
    // the bucket it hashed to: a key of megabytes is not copied again.
    if (newKey) {
      bucketId = myHash2(myWord, M);
    }
    put("\nYour key word hashed to ");
    putInt(bucketId);
    put("\n");
    showWhatWasPut();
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

} // namespace

// In WebAssembly, Emscripten (3.1.6 and 3.1.69 alike) loses the status that
// main returns once main has waited on the host; exit keeps it.
int main() {
#ifdef __EMSCRIPTEN__
  std::exit(dialogue());
#else
  return dialogue();
#endif
}
