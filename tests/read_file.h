// A whole file's bytes, for the tests that compare outputs or read what the
// fault library counted; an empty text where it cannot be read.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

inline std::string readFile(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}
