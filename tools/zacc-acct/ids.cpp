// ids: the distinct identifiers of one kind in an accounting file, with the
// number of records of each.
#include <cstdio>
#include <map>
#include <string>

#include "commands.h"
#include "common/record_decode.h"
#include "common/text_words.h"
#include "streams.h"

namespace zacc::acct {

using namespace accounting;

namespace {

constexpr std::string_view blank_identifier = "**BLANK*";

// The identifier as the reports name it: the first four characters of each
// word, trailing blanks trimmed, "**BLANK*" when all blank. Bytes that are
// not printable, and the last four bytes of a word when they are not
// blanks (the reports compare all eight), show in \xNN form, so that
// different identifiers never show alike.
std::string identifier_text(std::span<const unsigned char> words) {
  if (tools::is_blank(words)) return std::string(blank_identifier);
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
  for (std::size_t at = 0; at < words.size(); at += tools::text_word_size) {
    const auto word = words.subspan(at, tools::text_word_size);
    const bool odd_tail = !tools::is_blank(word.subspan(tools::text_word_chars));
    const std::size_t n = odd_tail ? tools::text_word_size : tools::text_word_chars;
    for (std::size_t i = 0; i < n; ++i) put(word[i], i < tools::text_word_chars);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace

int run_ids(const std::string &path, id_kind by) {
  const field &f = full_layout[info_of(by).field];
  record_source source(path);
  // Keyed by the field's bytes, which is how the reports tell identifiers
  // apart; the text is formed once per distinct identifier.
  std::map<std::string, std::uint64_t> counts;
  std::string key;
  while (source.next()) {
    const auto r = source.record();
    // Only logon_id lies at the same place in both layouts.
    if (by != id_kind::logon && tools::layout_of(r) != tools::layout_kind::full) continue;
    if (!tools::holds(r, f)) continue;
    key.assign(reinterpret_cast<const char *>(r.data() + f.offset), f.size);
    ++counts[key];
  }
  std::map<std::string, std::uint64_t> by_text;
  for (const auto &[bytes, n] : counts) {
    by_text[identifier_text(
        {reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size()})] += n;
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
