// Text into text words: four characters and four blanks to a word.
#include <cstring>
#include <span>
#include <string_view>

#include "zacc/format/text_words.h"
#include "zacc/kvdms.h"

extern "C" void s2hol(const char *text, int64_t *words, const int64_t *n) {
  if (words == nullptr || n == nullptr || *n <= 0) return;
  const auto chars = static_cast<std::size_t>(*n);
  const std::size_t word_count = (chars + 3) / 4;
  // The text ends at its NUL or after n characters, whichever comes first.
  const std::size_t length = text == nullptr ? 0 : ::strnlen(text, chars);
  zacc::format::encode_text(
      std::string_view(text == nullptr ? "" : text, length),
      std::span(reinterpret_cast<unsigned char *>(words), word_count * sizeof(int64_t)));
}
