// Quorvale: key words go into a hash table that has no collision handling;
// the first key whose bucket is taken ends the run.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <new>
#include <string>
#include <string_view>

// Both hashes share the byte sum. It is kept in 64 bits so that no key that
// fits in memory can overflow it.
static std::int64_t keySum(const std::string &s) {
  std::int64_t sum = 0;
  for (const char byte : s) {
    sum += static_cast<signed char>(byte);
  }
  return sum;
}

std::int32_t myHash(std::string s, std::int32_t M) {
  return static_cast<std::int32_t>(keySum(s) % M);
}

// sum * (sum + 6) + 9 is (sum + 3) squared. Reducing sum + 3 before squaring
// keeps the result exact for keys of any length, and never negative.
std::int32_t myHash2(std::string s, std::int32_t M) {
  const std::int64_t root = (keySum(s) + 3) % M;
  return static_cast<std::int32_t>(root * root % M);
}

// The output buffer and the free-bucket writer have external linkage: the
// tests link this file and drive the listing's writer directly, since bucket
// numbers near the top of the range cannot be reached through whole runs.
void flushOutput();
void putFreeBuckets(std::int64_t first, std::int64_t end);

namespace {

// All output goes through this buffer, so a listing of millions of buckets
// costs few writes; flushOutput() empties it wherever a reader must see text.
constexpr std::size_t outCapacity = std::size_t{1} << 20;
char outBuffer[outCapacity];
std::size_t outUsed = 0;

// Failures of the process itself, as opposed to anything typed, end the run
// with status 1 and one line on standard error.
[[noreturn]] void failStream(const char *action, int cause) {
  std::fprintf(stderr, "quorvale: cannot %s: %s\n", action,
               std::strerror(cause));
  std::exit(1);
}

[[noreturn]] void failOutput() { failStream("write standard output", errno); }

void writeThrough(const char *bytes, std::size_t count) {
  if (count != 0 && std::fwrite(bytes, 1, count, stdout) != count) {
    failOutput();
  }
}

void put(std::string_view text) {
  if (text.size() > outCapacity - outUsed) {
    writeThrough(outBuffer, outUsed);
    outUsed = 0;
    if (text.size() > outCapacity) {
      writeThrough(text.data(), text.size());
      return;
    }
  }
  std::memcpy(outBuffer + outUsed, text.data(), text.size());
  outUsed += text.size();
}

// Every read follows a prompt, which leaves its line open: a run that stops
// at a read ends that line, so that the shell's next prompt starts on a line
// of its own.
void endPromptLine() {
  put("\n");
  flushOutput();
}

[[noreturn]] void failInput(int cause) {
  endPromptLine();
  failStream("read standard input", cause);
}

// Called by operator new instead of throwing: an allocation that fails while
// a key is read must not leave the key cut short and then hashed. Memory runs
// out while a long key grows at a read, or at the hash's copy of it just
// after the value is read: both with a prompt's line open. Storing the pair
// needs no more than that copy, which is freed by then.
void outOfMemory() {
  endPromptLine();
  std::fputs("quorvale: out of memory\n", stderr);
  std::_Exit(1);
}

// A large listing runs faster through a pipe that holds more than the usual
// 64 KiB; where the size cannot be changed, the default pipe still works.
void widenOutputPipe() {
  struct stat output {};
  if (fstat(STDOUT_FILENO, &output) != 0 || !S_ISFIFO(output.st_mode)) {
    return;
  }
  long size = static_cast<long>(outCapacity);
  if (std::FILE *limit = std::fopen("/proc/sys/fs/pipe-max-size", "r")) {
    long most = 0;
    if (std::fscanf(limit, "%ld", &most) == 1 && most > 0 && most < size) {
      size = most;
    }
    std::fclose(limit);
  }
  fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(size));
}

void putInt(std::int64_t number) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

// Six significant digits, fixed or exponent form as fits, trailing zeros
// dropped: 0.2, 1, 0.333333, 5e-05.
void putLoadFactor(double loadFactor) {
  char text[32];
  const int length = std::snprintf(text, sizeof text, "%g", loadFactor);
  put(std::string_view(text, static_cast<std::size_t>(length)));
}

constexpr std::string_view freeEnd = "(), ";

void putFreeBucket(std::int64_t bucket) {
  put("B");
  putInt(bucket);
  put(freeEnd);
}

constexpr std::size_t decimalDigits(std::int64_t number) {
  return number < 10 ? 1 : 1 + decimalDigits(number / 10);
}

// Free buckets make up nearly all of a large table's listing. Among a
// thousand consecutive bucket numbers only the last three digits differ, so
// free runs are written a thousand entries at a time from a template whose
// leading digits are patched where they changed since its last use.
constexpr std::int64_t blockEntries = 1000;
constexpr std::int64_t largestBucket = INT32_MAX - 1;
constexpr std::size_t maxLeadingDigits = 7;
static_assert(maxLeadingDigits >= decimalDigits(largestBucket / blockEntries),
              "the template must hold the leading digits of every bucket");
constexpr std::size_t entryWidthBeyondLeading = 8; // "B", 3 digits, "(), "
char blockText[blockEntries * (maxLeadingDigits + entryWidthBeyondLeading)];
char blockLeading[maxLeadingDigits];
std::size_t blockLeadingLength = 0; // 0 until the template is first built

// Writes the free buckets from `base` to `base` + 999; `base` is a multiple
// of 1000, at least 1000, so all of them have the same number of digits.
// False, with nothing written, when the leading digits do not fit the
// template.
bool putFreeBlock(std::int64_t base) {
  char leading[maxLeadingDigits];
  const auto converted =
      std::to_chars(leading, leading + maxLeadingDigits, base / blockEntries);
  if (converted.ec != std::errc{}) {
    return false;
  }
  const auto length = static_cast<std::size_t>(converted.ptr - leading);
  const std::size_t width = length + entryWidthBeyondLeading;
  if (length != blockLeadingLength) {
    for (std::int64_t j = 0; j < blockEntries; ++j) {
      char *entry = blockText + j * static_cast<std::int64_t>(width);
      entry[0] = 'B';
      std::memcpy(entry + 1, leading, length);
      entry[length + 1] = static_cast<char>('0' + j / 100);
      entry[length + 2] = static_cast<char>('0' + j / 10 % 10);
      entry[length + 3] = static_cast<char>('0' + j % 10);
      std::memcpy(entry + length + 4, freeEnd.data(), freeEnd.size());
    }
  } else {
    for (std::size_t digit = 0; digit < length; ++digit) {
      if (leading[digit] == blockLeading[digit]) {
        continue;
      }
      char *place = blockText + 1 + digit;
      for (std::int64_t j = 0; j < blockEntries; ++j, place += width) {
        *place = leading[digit];
      }
    }
  }
  std::memcpy(blockLeading, leading, length);
  blockLeadingLength = length;
  put(std::string_view(blockText,
                       static_cast<std::size_t>(blockEntries) * width));
  return true;
}

// The table holds only occupied buckets; every other bucket is listed free.
void writeListing(const std::map<std::int32_t, std::string> &keys,
                  const std::map<std::int32_t, std::int32_t> &values,
                  std::int32_t M) {
  std::int64_t nextBucket = 0;
  for (const auto &[bucket, key] : keys) {
    putFreeBuckets(nextBucket, bucket);
    put("B");
    putInt(bucket);
    put("(");
    put(key);
    put(":");
    putInt(values.at(bucket));
    put("), ");
    nextBucket = std::int64_t{bucket} + 1;
  }
  putFreeBuckets(nextBucket, M);
  put("\n");
  flushOutput();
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

} // namespace

void flushOutput() {
  writeThrough(outBuffer, outUsed);
  outUsed = 0;
  if (std::fflush(stdout) != 0) {
    failOutput();
  }
}

void putFreeBuckets(std::int64_t first, std::int64_t end) {
  for (; first < end && (first < blockEntries || first % blockEntries != 0);
       ++first) {
    putFreeBucket(first);
  }
  for (; end - first >= blockEntries; first += blockEntries) {
    if (!putFreeBlock(first)) {
      for (std::int64_t bucket = first; bucket < first + blockEntries;
           ++bucket) {
        putFreeBucket(bucket);
      }
    }
  }
  for (; first < end; ++first) {
    putFreeBucket(first);
  }
}

int main() {
  std::set_new_handler(outOfMemory);
  // Input comes only through std::cin and output goes only through the
  // buffer above, so the two need no stdio synchronisation and no tie: every
  // read is preceded by an explicit flush instead.
  std::ios::sync_with_stdio(false);
  std::cin.tie(nullptr);
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  widenOutputPipe();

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

  // Sparse on purpose: memory follows the pairs stored, not M.
  std::map<std::int32_t, std::string> keys;
  std::map<std::int32_t, std::int32_t> values;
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
    if (keys.count(bucketId) != 0) {
      break;
    }
    keys[bucketId] = myWord;
    values[bucketId] = myValue;
    writeListing(keys, values, M);
    ++bucketsUsed;
  }

  put("\nAbort - ");
  put(myWord);
  put(" collides with ");
  put(keys.at(bucketId));
  put("\n");
  flushOutput();
  put("Table load factor = ");
  putLoadFactor(static_cast<double>(bucketsUsed) / static_cast<double>(M));
  put("\n");
  flushOutput();
  return 0;
}
