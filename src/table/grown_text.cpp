// Text grown with realloc.
#include "grown_text.h"

bool regrow(GrownText &text, std::size_t capacity) {
  void *grown = std::realloc(text.bytes.get(), capacity);
  if (grown == nullptr) {
    return false;
  }
  static_cast<void>(text.bytes.release()); // now part of `grown`
  text.bytes.reset(static_cast<char *>(grown));
  text.capacity = capacity;
  return true;
}
