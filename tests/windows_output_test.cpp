// The Windows build's write step, given writers of the tests' own: text
// mode's "\r\n", the share of bytes one write takes, and the answers of a
// writer that takes part, fails, or writes nothing.

#include "windows_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace {

// What the writers below were given, and how they answer.
std::string written;
std::size_t largestWrite = 0;
std::size_t writes = 0;
std::size_t failAfter = 0; // writes before the failing writers fail

void reset() {
  written.clear();
  largestWrite = 0;
  writes = 0;
}

WriterAnswer takesAll(const char *bytes, std::size_t count) {
  written.append(bytes, count);
  largestWrite = std::max(largestWrite, count);
  ++writes;
  return {count, 0};
}

WriterAnswer takesOneByte(const char *bytes, std::size_t count) {
  static_cast<void>(count);
  return takesAll(bytes, 1);
}

WriterAnswer breaksAfterSome(const char *bytes, std::size_t count) {
  if (writes == failAfter) {
    return {0, EPIPE};
  }
  return takesAll(bytes, std::min<std::size_t>(count, 10));
}

WriterAnswer writesNothingAfterSome(const char *bytes, std::size_t count) {
  if (writes == failAfter) {
    return {0, 0};
  }
  return takesAll(bytes, std::min<std::size_t>(count, 10));
}

// The whole of `text` through writeTaken, as writeOutput's caller writes it.
bool writeAllOf(Writer writer, bool textMode, const std::string &text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::ptrdiff_t taken =
        writeTaken(writer, textMode, text.data() + at, text.size() - at);
    if (taken <= 0) {
      return false;
    }
    EXPECT_LE(static_cast<std::size_t>(taken), takenAtOnce);
    at += static_cast<std::size_t>(taken);
  }
  return true;
}

std::string withCrlf(const std::string &text) {
  std::string crlf;
  for (const char byte : text) {
    if (byte == '\n') {
      crlf += '\r';
    }
    crlf += byte;
  }
  return crlf;
}

// A listing line of a 300,000-byte key, lines around it, and newlines at
// the edges of the writes' shares.
std::string longOutput() {
  std::string text = "Your key word hashed to 9\nB0(), B1(";
  text += std::string(300000, 'k');
  text += ":1), \n\n";
  text.insert(takenAtOnce - 1, "\n");
  text.insert(2 * takenAtOnce, "\n");
  return text + "Abort\n";
}

// Past the share, in either mode, the rest is left for the next write: a
// text that widens to less than twice the share, so that a write step that
// took it all would still stay in its buffer, and be seen.
TEST(WindowsOutput, AWriteTakesAtMostItsShare) {
  std::string text(takenAtOnce + 100, 'k');
  text[10] = '\n';
  text[takenAtOnce + 50] = '\n';
  for (const bool textMode : {true, false}) {
    reset();
    EXPECT_EQ(writeTaken(takesAll, textMode, text.data(), text.size()),
              static_cast<std::ptrdiff_t>(takenAtOnce));
    const std::string share = text.substr(0, takenAtOnce);
    EXPECT_TRUE(written == (textMode ? withCrlf(share) : share));
  }
}

TEST(WindowsOutput, TextModeWritesEveryNewlineAsCrlfAShareAtATime) {
  const std::string text = longOutput();
  reset();
  ASSERT_TRUE(writeAllOf(takesAll, true, text));
  EXPECT_TRUE(written == withCrlf(text));
  EXPECT_LE(largestWrite, 2 * takenAtOnce);
  EXPECT_GE(writes, text.size() / takenAtOnce);
}

TEST(WindowsOutput, BinaryModeWritesTheBytesAsTheyAre) {
  const std::string text = longOutput();
  reset();
  ASSERT_TRUE(writeAllOf(takesAll, false, text));
  EXPECT_TRUE(written == text);
  EXPECT_LE(largestWrite, takenAtOnce);
}

TEST(WindowsOutput, AWriterThatTakesPartIsGivenTheRest) {
  const std::string text = "B0(), B1(cat:1), \nEnter a key: ";
  for (const bool textMode : {true, false}) {
    reset();
    ASSERT_TRUE(writeAllOf(takesOneByte, textMode, text));
    EXPECT_EQ(written, textMode ? withCrlf(text) : text);
  }
}

// A failure names its own cause; nothing written with no error is a full
// disk. Either way what went out is a prefix of the output.
TEST(WindowsOutput, AFailedWriteEndsWithItsCause) {
  const struct {
    Writer writer;
    int cause;
  } cases[] = {{breaksAfterSome, EPIPE}, {writesNothingAfterSome, ENOSPC}};
  const std::string text = "Enter a string key word to insert: \nB0(), \n";
  for (const auto &each : cases) {
    for (const std::size_t after :
         {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      for (const bool textMode : {true, false}) {
        reset();
        failAfter = after;
        errno = 0;
        EXPECT_EQ(writeTaken(each.writer, textMode, text.data(), text.size()),
                  -1);
        EXPECT_EQ(errno, each.cause);
        const std::string expected = textMode ? withCrlf(text) : text;
        EXPECT_EQ(written, expected.substr(0, written.size()));
        EXPECT_EQ(written.size(), 10 * after);
      }
    }
  }
}

} // namespace
