/*
 * Writes one field's bytes as text for a dump, choosing the reading by the field's type. Where
 * append_plain_value returns false the caller needs another form, and append_rendered_text gives a
 * lossy but readable one for text fields.
 */
#include "field_text.h"

#include "common/record_decode.h"
#include "value_text.h"
#include "zacc/format/text_words.h"

namespace zacc::acct {

using format::field_type;

namespace {

// Reads f.count elements of type T packed end to end, so b must hold at least f.count * sizeof(T)
// bytes. Three elements 1, 2, 3 with a comma come out as 1,2,3.
template <class T, class Append>
bool append_elements(std::string &out, const format::field &f, std::span<const unsigned char> b,
                     char separator, Append append) {
  const std::size_t start = out.size();
  for (std::size_t i = 0; i < f.count; ++i) {
    if (i) out += separator;
    if (!append(out, tools::load<T>(b.data() + i * sizeof(T)))) {
      // One element that cannot be written spoils the whole array, so those already appended are
      // taken back and out is as the caller left it.
      out.resize(start);
      return false;
    }
  }
  return true;
}

}  // namespace

bool append_plain_value(std::string &out, const format::field &f, std::span<const unsigned char> b,
                        char separator) {
  switch (f.type) {
    case field_type::text:
      if (!format::is_plain_text(b)) return false;
      format::append_trimmed_text(b, out);
      return true;
    case field_type::integer: append_integer(out, tools::load<std::int64_t>(b.data())); return true;
    case field_type::real: return append_real(out, tools::load<double>(b.data()));
    case field_type::int64s:
      return append_elements<std::int64_t>(out, f, b, separator,
                                           [](std::string &o, std::int64_t v) {
                                             append_integer(o, v);
                                             return true;
                                           });
    case field_type::int16s:
      return append_elements<std::int16_t>(out, f, b, separator,
                                           [](std::string &o, std::int16_t v) {
                                             append_integer(o, v);
                                             return true;
                                           });
    case field_type::real32s: return append_elements<float>(out, f, b, separator, append_single);
  }
  // Reached only when the type is none of the cases above.
  return false;
}

void append_rendered_text(std::string &out, std::span<const unsigned char> b) {
  const std::size_t start = out.size();
  for (std::size_t at = 0; at < b.size(); at += format::text_word_size) {
    for (std::size_t i = 0; i < format::text_word_chars; ++i) {
      const unsigned char c = b[at + i];
      // c is unsigned, so bytes from 0x80 up compare above 0x7e and become '?'. The last four
      // bytes of each word are not looked at.
      out += c >= 0x20 && c <= 0x7e ? static_cast<char>(c) : '?';
    }
  }
  std::size_t end = out.size();
  while (end > start && out[end - 1] == ' ') --end;
  out.resize(end);
}

}  // namespace zacc::acct
