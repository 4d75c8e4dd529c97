// The yardstick for the benchmark, never the program: the same dialogue
// written the plain way, a full table of M buckets and every listing entry
// formatted with <<, each line that ends in a flush ended with one, as
// std::endl would. It handles well-formed input only.
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

static std::int32_t myHash2(std::string s, std::int32_t M) {
  std::int32_t sum = 0;
  for (std::size_t i = 0; i < s.length(); ++i) {
    sum += static_cast<signed char>(s[i]);
  }
  return (sum * (sum + 6) + 9) % M;
}

int main() {
  std::cout << "Quorvale\n";
  std::cout << "Enter an INTEGER SIZE for your hash table (# of buckets, "
               "ex:10): "
            << std::flush;
  std::int32_t M = 0;
  std::cin >> M;
  std::cout << "Your hash function will create values from zero to " << M - 1
            << '\n'
            << std::flush;
  std::vector<std::string> keys(static_cast<std::size_t>(M));
  std::vector<std::int32_t> values(static_cast<std::size_t>(M), -1);
  std::int32_t bucketsUsed = 0;
  std::string myWord;
  std::int32_t myValue = 0;
  std::int32_t bucketId = 0;
  for (;;) {
    std::cout << "Enter a string key word to insert: " << std::flush;
    std::cin >> myWord;
    std::cout << "Enter an integer value word go with " << myWord << ": "
              << std::flush;
    std::cin >> myValue;
    bucketId = myHash2(myWord, M);
    std::cout << "\nYour key word hashed to " << bucketId << '\n' << std::flush;
    if (!keys[static_cast<std::size_t>(bucketId)].empty()) {
      break;
    }
    keys[static_cast<std::size_t>(bucketId)] = myWord;
    values[static_cast<std::size_t>(bucketId)] = myValue;
    for (std::int32_t i = 0; i < M; ++i) {
      std::cout << "B" << i;
      if (keys[static_cast<std::size_t>(i)].empty()) {
        std::cout << "(), ";
      } else {
        std::cout << "(" << keys[static_cast<std::size_t>(i)] << ":"
                  << values[static_cast<std::size_t>(i)] << "), ";
      }
    }
    std::cout << '\n' << std::flush;
    ++bucketsUsed;
  }
  std::cout << "\nAbort - " << myWord << " collides with "
            << keys[static_cast<std::size_t>(bucketId)] << '\n'
            << std::flush;
  std::cout << "Table load factor = "
            << static_cast<double>(bucketsUsed) / static_cast<double>(M) << '\n'
            << std::flush;
  return 0;
}
