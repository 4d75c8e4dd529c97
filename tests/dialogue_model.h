// A plain model of the whole dialogue, for checking the program byte for
// byte: it reads its input with the same >> rules, keeps its pairs in a
// std::map and writes every bucket of every listing one by one, with none of
// the program's buffering, kept pieces or templates.
#pragma once

#include "reference_bucket.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// Stored pairs by bucket: key and value.
using ModelTable = std::map<std::int32_t, std::pair<std::string, std::int32_t>>;

// The listing's entries for buckets `first` to `end` - 1. Cheap enough to
// run after every insertion of a test under an emulator: appends, and one
// walk along the map.
inline std::string modelBuckets(const ModelTable &stored, std::int64_t first,
                                std::int64_t end) {
  std::string out;
  auto pair = stored.lower_bound(static_cast<std::int32_t>(first));
  for (std::int64_t i = first; i < end; ++i) {
    out += 'B';
    out += std::to_string(i);
    out += '(';
    if (pair != stored.end() && pair->first == i) {
      out += pair->second.first;
      out += ':';
      out += std::to_string(pair->second.second);
      ++pair;
    }
    out += "), ";
  }
  return out;
}

struct ModelRun {
  std::string output;
  std::string errors;
  int status = 0;
  // Where each prompt written ends in `output`: the places where the
  // program waits with a line open.
  std::vector<std::size_t> promptEnds;
};

inline ModelRun modelDialogue(const std::string &input) {
  std::istringstream in(input);
  std::ostringstream out;
  std::vector<std::size_t> promptEnds;
  const auto promptEnded = [&] {
    promptEnds.push_back(static_cast<std::size_t>(out.tellp()));
  };
  out << "Quorvale\nEnter an INTEGER SIZE for your hash table (# of buckets, "
         "ex:10): ";
  promptEnded();
  std::int32_t M = 0;
  in >> M;
  if (!in || M < 1) {
    out << "\n";
    return {out.str(),
            "quorvale: the number of buckets must be a whole number from 1 "
            "to 2147483647\n",
            1, promptEnds};
  }
  out << "Your hash function will create values from zero to " << M - 1 << "\n";
  ModelTable stored;
  std::string myWord;
  std::int32_t myValue = 0;
  int inserted = 0;
  for (;;) {
    out << "Enter a string key word to insert: ";
    promptEnded();
    in >> myWord;
    if (myWord.empty()) {
      out << "\n";
      return {out.str(), "", 0, promptEnds};
    }
    out << "Enter an integer value word go with " << myWord << ": ";
    promptEnded();
    in >> myValue;
    const std::int32_t bucket = referenceBucket(myWord, M);
    out << "\nYour key word hashed to " << bucket << "\n";
    const auto taken = stored.find(bucket);
    if (taken != stored.end()) {
      out << "\nAbort - " << myWord << " collides with " << taken->second.first
          << "\nTable load factor = "
          << static_cast<double>(inserted) / static_cast<double>(M) << "\n";
      return {out.str(), "", 0, promptEnds};
    }
    stored[bucket] = {myWord, myValue};
    ++inserted;
    out << modelBuckets(stored, 0, M) << "\n";
  }
}
