// ids: the distinct identifiers of one kind in an accounting file, as the
// library's survey finds them, with the number of runs of each.
#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

#include "commands.h"
#include "common/input/unit_survey.h"
#include "common/os.h"
#include "streams.h"
#include "zacc/format/text_words.h"

namespace zacc::acct {

namespace {

// The identifier as the reports name it: the first four characters of each
// word, trailing blanks trimmed, "**BLANK*" when all blank. Bytes that are
// not printable, and the last four bytes of a word when they are not
// blanks (the reports compare all eight), show in \xNN form, so that
// different identifiers never show alike.
std::string identifier_text(std::span<const unsigned char> words) {
  if (format::is_blank(words)) return std::string(format::blank_identifier);
  std::string out;
  auto put = [&](unsigned char c, bool plain) {
    if (plain && c >= 0x20 && c <= 0x7e && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02x", c);
      out += esc;
    }
  };
  for (std::size_t at = 0; at < words.size(); at += format::text_word_size) {
    const auto word = words.subspan(at, format::text_word_size);
    const bool odd_tail = !format::is_blank(word.subspan(format::text_word_chars));
    const std::size_t n = odd_tail ? format::text_word_size : format::text_word_chars;
    for (std::size_t i = 0; i < n; ++i) put(word[i], i < format::text_word_chars);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

int run_ids(const std::vector<std::string> &paths, std::int64_t by) {
  const format::identifier_kind &kind = format::identifier_kind_of(by);
  record_source source(paths);
  // Threads as zacc-report's survey takes them: past some eight the reading
  // cannot keep more busy.
  constexpr int threads_cap = 8;
  const accounting::survey_result found =
      tools::survey_unit(source.unit(), {kind.number, kind.width, 0, 0, true},
                         std::min(tools::os::usable_processors(), threads_cap));
  // Sorted by the field's bytes, which is how the reports tell identifiers
  // apart; shown by their text.
  std::map<std::string, std::uint64_t> by_text;
  for (const accounting::surveyed_identifier &id : found.identifiers) {
    by_text[identifier_text(std::span(id.name).first(static_cast<std::size_t>(kind.width) *
                                                     format::text_word_size))] += id.runs;
  }
  output_file out("-");
  for (const auto &[text, n] : by_text) {
    std::fprintf(out.get(), "%s\t%llu\n", text.c_str(), static_cast<unsigned long long>(n));
  }
  out.commit();
  source.finish();
  return 0;
}

}  // namespace zacc::acct
