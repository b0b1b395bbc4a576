// The host's small services: text words, the site identifier, the version
// text and the shared records' initial state.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zacc/kvdms.h"
#include "zacc/zever.h"

namespace zacc::platform_test {
namespace {

// The tests call each service and look at the memory or text it leaves behind. The site identifier
// and the version text outlive a single call, so their tests set them to null at the end and leave
// nothing over for later tests. Both setters are checked for copying by changing the caller's
// buffer afterwards.
struct s2hol_case {
  const char *text;
  std::int64_t n;
  std::vector<std::string> words;  // what the words hold afterwards
};

// Eight characters, one word as the test fills it beforehand. Defined above the table, whose
// initialisers copy it.
const std::string untouched = "########";

// Each word takes four characters and four blanks, and n is rounded up to whole words: 6 fills
// two, 1 fills one, 0 or less none. Text shorter than n, or null, is made up with blanks; longer
// text is cut at n.
const s2hol_case s2hol_cases[] = {
    {"ABCDEFGH", 8, {"ABCD    ", "EFGH    ", untouched}},
    {"AB", 8, {"AB      ", "        ", untouched}},
    {"", 16, {"        ", "        ", "        ", "        ", untouched}},
    {nullptr, 8, {"        ", "        ", untouched}},
    {"ABCDEFGHIJKL", 8, {"ABCD    ", "EFGH    ", untouched}},
    {"ABCDEFGH", 6, {"ABCD    ", "EF      ", untouched}},
    {"ABCDE", 1, {"A       ", untouched}},
    {"X", 0, {untouched}},
    {"X", -4, {untouched}},
    {"1.0.0", 8, {"1.0.    ", "0       ", untouched}},
    {"SITE1234", 16, {"SITE    ", "1234    ", "        ", "        ", untouched}},
};

void PrintTo(const s2hol_case &c, std::ostream *os) {
  *os << '"' << (c.text ? c.text : "(null)") << "\" n=" << c.n;
}

class s2hol_conversion : public testing::TestWithParam<s2hol_case> {};

TEST_P(s2hol_conversion, fills_exactly_the_words_for_n_characters) {
  const s2hol_case &c = GetParam();
  // The expected list ends with an untouched word, so the array is one word longer than the call
  // may fill, and a write too far shows up there.
  std::vector<std::int64_t> words(c.words.size());
  std::memset(words.data(), '#', words.size() * sizeof(std::int64_t));
  s2hol(c.text, words.data(), &c.n);
  for (std::size_t w = 0; w < words.size(); ++w) {
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(&words[w]), 8), c.words[w])
        << "word " << w;
  }
}

INSTANTIATE_TEST_SUITE_P(cases, s2hol_conversion, testing::ValuesIn(s2hol_cases));

TEST(site_id, is_copied_and_can_be_withdrawn) {
  char text[] = "SITE0001";
  kvdms_set_site_id(text);
  text[0] = 'X';
  ASSERT_NE(kvdms_site_id(), nullptr);
  EXPECT_STREQ(kvdms_site_id(), "SITE0001");
  kvdms_set_site_id("");
  ASSERT_NE(kvdms_site_id(), nullptr) << "an empty identifier is still one";
  EXPECT_STREQ(kvdms_site_id(), "");
  // Null withdraws the identifier, whereas the empty text above still counted as one.
  kvdms_set_site_id(nullptr);
  EXPECT_EQ(kvdms_site_id(), nullptr);
}

std::string version(std::int32_t selector) {
  const char *text = nullptr;
  EXPECT_EQ(zever_vfversion(selector, &text), 0);
  return text != nullptr ? text : "(null)";
}

TEST(version_service, gives_the_project_version_until_replaced) {
  zever_set_version(nullptr);
  EXPECT_EQ(version(1), ZACC_PROJECT_VERSION);
  char text[] = "9.9.9-test";
  zever_set_version(text);
  text[0] = '0';
  EXPECT_EQ(version(1), "9.9.9-test");
  EXPECT_EQ(version(2), "9.9.9-test") << "other selectors name the same text";
  zever_set_version(nullptr);
  EXPECT_EQ(version(1), ZACC_PROJECT_VERSION);
  // Without a place to put the text, the call must report failure with a nonzero result.
  EXPECT_NE(zever_vfversion(1, nullptr), 0);
}

TEST(shared_records, carriage_control_opens_pages_with_1) {
  EXPECT_EQ(DMS_CARRC[0], '1');
  for (int i = 1; i < 8; ++i) EXPECT_EQ(DMS_CARRC[i], '\0') << i;
}

}  // namespace
}  // namespace zacc::platform_test
