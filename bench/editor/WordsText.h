// The text the editor benchmarks work on: lines of words, "abc" in nine of ten.
#pragma once

#include <iterator>
#include <random>
#include <string>

namespace tessary::bench {

// lines lines of words of varied length, about 50 bytes each, with "abc" once in about nine
// lines of ten, as in prose with a frequent three-letter word. The same seed every time, so
// runs compare.
inline std::string WordsText(int lines) {
  std::mt19937 rng(42);
  const char* words[] = {"lorem", "ipsum", "dolor",  "sit",   "amet",   "consectetur", "elit",
                         "sed",   "do",    "tempor", "magna", "aliqua", "ut",          "enim"};
  std::string t;
  t.reserve(static_cast<std::size_t>(lines) * 52u);
  for (int i = 0; i < lines; ++i) {
    const std::size_t start = t.size();
    bool placed = rng() % 10 == 0;  // one line in ten has none
    while (t.size() - start < 44) {
      if (!placed && rng() % 4 == 0) {
        t += "abc ";
        placed = true;
      }
      t += words[rng() % std::size(words)];
      t += ' ';
    }
    if (!placed) t += "abc";
    t += '\n';
  }
  return t;
}

}  // namespace tessary::bench
