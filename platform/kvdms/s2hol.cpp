// Text into text words: four characters and four blanks to a word.
#include <cstring>

#include "zacc/kvdms.h"

extern "C" void s2hol(const char *text, int64_t *words, const int64_t *n) {
  if (words == nullptr || n == nullptr || *n <= 0) return;
  const int64_t chars = *n;
  const int64_t word_count = (chars + 3) / 4;
  bool ended = text == nullptr;
  for (int64_t w = 0; w < word_count; ++w) {
    char word[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', ' '};
    for (int64_t c = 0; c < 4 && 4 * w + c < chars; ++c) {
      if (!ended && text[4 * w + c] == '\0') ended = true;
      if (!ended) word[c] = text[4 * w + c];
    }
    std::memcpy(&words[w], word, sizeof word);
  }
}
