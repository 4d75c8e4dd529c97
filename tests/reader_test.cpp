// The reader linked directly, fed one long stream of items from a file on
// standard input: keys, whitespace runs and values of every length up to
// 700 bytes, so that each kind of run ends at every place in and across the
// reader's blocks and buffers, runs of short items, and every byte where a
// long run ends, each item checked as it is read. runs_test.cpp tests the
// ends of runs alone.
#include "reader.h"
#include "scratch_file.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string blanks = " \t\n\v\f\r";

// Every byte that is not whitespace, the control bytes and those from 0x80
// up among them.
std::string keyBytes() {
  std::string bytes;
  for (int byte = 0; byte < 256; ++byte) {
    if (blanks.find(static_cast<char>(byte)) == std::string::npos) {
      bytes += static_cast<char>(byte);
    }
  }
  return bytes;
}

struct Item {
  std::string key;
  std::int32_t value;
};

TEST(ReaderTest, ReadsRunsThatEndEverywhere) {
  const std::string keyAlphabet = keyBytes();
  std::vector<Item> items;
  std::string stream;
  for (std::size_t n = 0; n < 3000; ++n) {
    // A blank run of one byte or of all six, a key, a value with leading
    // zeros: lengths that step through every remainder of the blocks.
    const std::size_t blankLength = 1 + n * 7 % 701;
    for (std::size_t at = 0; at < blankLength; ++at) {
      stream += blanks[n % 2 == 0 ? n / 2 % 6 : (n + at) % 6];
    }
    std::string key;
    for (std::size_t at = 0; at < 1 + n * 13 % 701; ++at) {
      key += keyAlphabet[(n * 31 + at * 7) % keyAlphabet.size()];
    }
    stream += key + " ";
    const auto value = static_cast<std::int32_t>((n % 3 == 0 ? -1 : 1) *
                                                 static_cast<long>(n * 7919));
    if (value < 0) {
      stream += "-";
    }
    stream += std::string(n * 11 % 701, '0');
    stream += std::to_string(value < 0 ? -static_cast<long>(value) : value);
    items.push_back({key, value});
  }
  // Then 2,000 short items alike, every run shorter than a block, so that
  // each block holds the ends of several runs of different kinds.
  for (std::size_t n = 0; n < 2000; ++n) {
    stream += std::string(23, ' ') + "q" + std::string(20, '\t') + "0007";
    items.push_back({"q", 7});
  }
  // Every key byte after a blank run, and every blank after a key, each
  // longer than a block, so that the block tests alone must find the end.
  for (std::size_t n = 0; n < keyAlphabet.size(); ++n) {
    for (std::size_t at = 0; at < 300; ++at) {
      stream += blanks[at % 6];
    }
    const std::string key(300, keyAlphabet[n]);
    stream += key + blanks[n % 6] + "5";
    items.push_back({key, 5});
  }
  // Every byte but a digit after a long run of leading zeros, with zeros
  // after it: the byte ends the value, and starts a key where it is not
  // blank.
  for (int byte = 0; byte < 256; ++byte) {
    const auto stop = static_cast<char>(byte);
    if (stop >= '0' && stop <= '9') {
      continue;
    }
    const std::string zeros(300, '0');
    stream += " z " + zeros + stop + zeros + " 5";
    items.push_back({"z", 0});
    const bool blank = blanks.find(stop) != std::string::npos;
    items.push_back({blank ? zeros : stop + zeros, 5});
  }
  // Last, a value whose digits run on past the bound, then one more item
  // that must not be read.
  stream += " tail -" + std::string(700, '9') + " more 1\n";

  const ScratchFile scratch;
  std::FILE *file = scratch.stream();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(stream.data(), 1, stream.size(), file), stream.size());
  ASSERT_EQ(std::fflush(file), 0);
  ASSERT_EQ(lseek(fileno(file), 0, SEEK_SET), 0);
  ASSERT_EQ(dup2(fileno(file), STDIN_FILENO), STDIN_FILENO);

  std::string word;
  std::int32_t number = 0;
  for (std::size_t n = 0; n < items.size(); ++n) {
    ASSERT_TRUE(readWord(word)) << "item " << n;
    ASSERT_EQ(word, items[n].key) << "item " << n;
    ASSERT_TRUE(readNumber(number)) << "item " << n;
    ASSERT_EQ(number, items[n].value) << "item " << n;
  }
  ASSERT_TRUE(readWord(word));
  EXPECT_EQ(word, "tail");
  EXPECT_FALSE(readNumber(number));
  EXPECT_EQ(number, INT32_MIN);
  EXPECT_FALSE(readWord(word));
  EXPECT_EQ(word, "tail");
  close(STDIN_FILENO); // so that the file can be removed on Windows too
}

} // namespace
