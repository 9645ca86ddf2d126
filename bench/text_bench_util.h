// The long sample text the text benchmarks lay out: 30,000 characters of
// words with a paragraph break every 90 words.
#pragma once

#include <string>

namespace text_bench {

constexpr int kLength = 30000;

inline std::string sample() {
  std::string s;
  const char* words[] = {"learner ", "flowline ", "icon ", "display ", "a ", "interaction ", "of "};
  for (int i = 0; static_cast<int>(s.size()) < kLength; ++i) {
    s += words[i % 7];
    if (i % 90 == 89) s += '\r';
  }
  s.resize(kLength);
  return s;
}

}  // namespace text_bench
