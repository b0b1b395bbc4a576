// The site identifier and version words given to the host.
#include "boundary/site_query.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zacc/kvdms.h"
#include "zacc/zever.h"

namespace {

// Each word holds four characters in its first four bytes and blanks in the other four, so four
// words give 16 characters. The memcpy reads the bytes in memory order, and wrong padding fails
// the test without stopping the conversion.
std::string words_text(const std::int64_t *words, std::size_t count) {
  std::string out;
  for (std::size_t w = 0; w < count; ++w) {
    char bytes[8];
    std::memcpy(bytes, &words[w], 8);
    EXPECT_EQ(std::string(bytes + 4, 4), "    ") << "word " << w << " must end in four blanks";
    out.append(bytes, 4);
  }
  return out;
}

struct site_case {
  const char *what;
  const char *site;  // null: no site information
  std::string words;
};

// Trailing zeros count as filler only in a full-length identifier: the 20-character case is cut to
// ABCDEFGHIJKL0000 and then loses its four zeros, while SITE0100 keeps both of its own.
TEST(site_query, site_words) {
  const site_case cases[] = {
      {"six characters and ten zeros", "AB12CD0000000000", "AB12CD          "},
      {"eight characters ending in zeros keep them", "SITE0100", "SITE0100        "},
      {"only the first 16 of 20 count", "ABCDEFGHIJKL000000XY", "ABCDEFGHIJKL    "},
      {"a 16th character other than 0 keeps the zeros", "A0000000000000X", "A0000000000000X "},
      {"sixteen zeros give an empty site", "0000000000000000", std::string(16, ' ')},
      {"no site information", nullptr, std::string(16, ' ')},
  };
  for (const auto &c : cases) {
    kvdms_set_site_id(c.site);
    std::int64_t site[4], version[2];
    zacc::boundary::query_site(site, version);
    EXPECT_EQ(words_text(site, 4), c.words) << c.what;
  }
  // The identifier outlives the call that sets it, so null is put back whatever row comes last.
  kvdms_set_site_id(nullptr);
}

TEST(site_query, version_is_cut_to_eight_characters) {
  std::int64_t site[4], version[2];
  zever_set_version("12.3.4-build.77");
  zacc::boundary::query_site(site, version);
  EXPECT_EQ(words_text(version, 2), "12.3.4-b");
  // The arrays are reused, so the shorter version must overwrite the old text with blanks.
  zever_set_version("2.1");
  zacc::boundary::query_site(site, version);
  EXPECT_EQ(words_text(version, 2), "2.1     ");
  zever_set_version(nullptr);
}

}  // namespace
