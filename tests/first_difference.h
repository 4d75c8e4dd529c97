// Where two long outputs part, with a little context, instead of both.
#pragma once

#include <sstream>
#include <string>

// Walks both texts to their first differing byte, or to the end of the shorter one, and reports
// that offset with both sizes.
inline std::string firstDifference(const std::string &expected,
                                   const std::string &actual) {
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() &&
         expected[at] == actual[at]) {
    ++at;
  }
  // At 100 the excerpts start at byte 60; below 40 the subtraction would wrap. Never past either
  // text's end, so substr cannot throw.
  const std::size_t from = at < 40 ? 0 : at - 40;
  std::ostringstream text;
  text << "outputs part at byte " << at << " of " << expected.size()
       << " expected / " << actual.size() << " actual\nexpected: ..."
       << expected.substr(from, 80) << "\nactual:   ..."
       << actual.substr(from, 80);
  return text.str();
}
