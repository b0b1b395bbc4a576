/*
 * Gets the site identifier and the version text and converts both to text words, with an empty
 * string standing in for a missing one.
 */
#include "boundary/site_query.h"

#include <cstring>

#include "zacc/kvdms.h"
#include "zacc/zever.h"

namespace zacc::boundary {

std::string site_text(const char *site_or_null) {
  if (site_or_null == nullptr) return {};
  std::string text(site_or_null, strnlen(site_or_null, 16));
  // ABC followed by thirteen zeros becomes ABC and sixteen zeros become empty, but a shorter text
  // such as AB00 keeps its zeros.
  if (text.size() == 16 && text[15] == '0') {
    std::size_t end = 15;
    while (end > 0 && text[end - 1] == '0') --end;
    text.resize(end);
  }
  return text;
}

void query_site(std::int64_t site[4], std::int64_t version[2]) {
  const std::string text = site_text(kvdms_site_id());
  const std::int64_t site_chars = 16, version_chars = 8;
  s2hol(text.c_str(), site, &site_chars);
  const char *version_text = nullptr;
  zever_vfversion(1, &version_text);
  s2hol(version_text ? version_text : "", version, &version_chars);
}

}  // namespace zacc::boundary
