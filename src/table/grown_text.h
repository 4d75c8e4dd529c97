// A text that grows with realloc, which can extend it in place instead of
// holding the old and the new text at once: a piece's stored entries, which
// may be megabytes of keys, and a kept piece of the listing.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>

struct ReleaseBytes {
  void operator()(char *bytes) const { std::free(bytes); }
};

struct GrownText {
  std::unique_ptr<char[], ReleaseBytes> bytes;
  std::size_t length = 0;
  std::size_t capacity = 0;
};

// Moves the text into `capacity` bytes of memory, at least its length;
// false, with the text as it was, where realloc fails.
bool regrow(GrownText &text, std::size_t capacity);

inline std::string_view textOf(const GrownText &text) {
  return {text.bytes.get(), text.length};
}
