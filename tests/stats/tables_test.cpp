// The fixed tables as the reports print them: text words of four characters
// and four blanks, names, limits and the resource print order.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "stats/characteristic_stats.h"
#include "stats/resource_stats.h"

namespace zacc::stats {
namespace {

// The characters a text field prints: the first four of each 8-byte word.
std::string printed(const char *words, int word_count) {
  std::string out;
  // Words lie 8 bytes apart and the last four of each are skipped, so a name of n characters needs
  // n / 4 words, rounded up.
  for (int w = 0; w < word_count; ++w) out.append(words + 8 * w, 4);
  return out;
}

// Every word's last four bytes are blanks.
bool padded_words(const char *words, int word_count) {
  for (int w = 0; w < word_count; ++w)
    if (std::string_view(words + 8 * w + 4, 4) != "    ") return false;
  return true;
}

TEST(CharacteristicNames, EighteenCharacterNameFillsFourWordsAndTwoCharacters) {
  const char *w = characteristic_name_words(1);
  // The name has 18 characters: four words take 16 of them, and the fifth holds the remaining "S)"
  // and two blanks. The view is given its length of 5 * 8 = 40 bytes, so nothing here relies on a
  // terminating null.
  EXPECT_EQ(std::string_view(w, 40), "PLX     SIZE     (IN    T WD    S)      ");
  EXPECT_EQ(printed(w, 5), "PLX SIZE (INT WDS)  ");
  EXPECT_TRUE(padded_words(w, 5));
}

TEST(CharacteristicNames, SlotsAsPrinted) {
  struct row {
    int k;
    const char *name;
  };
  const row rows[] = {{3, "STRM WORK(INT WDS)"},  {4, "# OF COMPONENTS"},
                      {26, "# OF ECONOMIC BLKS"}, {27, "# OF DRS DATA GRPS"},
                      {28, "# OF DRS CASES"},     {31, "# OF INTERACT CHNG"}};
  for (const row &r : rows) {
    std::string want = r.name;
    // Five words print 5 * 4 = 20 characters, so the shorter names are filled with blanks to that
    // width before the comparison.
    want.resize(20, ' ');
    EXPECT_EQ(printed(characteristic_name_words(r.k), 5), want) << "slot " << r.k;
  }
}

TEST(CharacteristicNames, UnnamedSlotsAreBlank) {
  // Slots 32, 36 and 40 are unnamed, while 0, 41 and -1 lie outside the table. Both kinds must
  // still yield 40 readable blank bytes, since the view reads that many without a check.
  for (int k : {32, 36, 40, 0, 41, -1})
    EXPECT_EQ(std::string_view(characteristic_name_words(k), 40), std::string(40, ' '))
        << "slot " << k;
}

TEST(CharacteristicLimits, ByCharacteristic) {
  struct row {
    int k;
    std::int64_t limit;
  };
  // The last rows pin the limit of slots without a name, and of slot 0, to zero.
  const row rows[] = {{1, 99999999}, {3, 99999999}, {4, 5000}, {5, 30000}, {8, 50},
                      {10, 50},      {21, 1000},    {26, 1},   {27, 5000}, {31, 50000},
                      {0, 0},        {32, 0},       {40, 0}};
  for (const row &r : rows) EXPECT_EQ(characteristic_limit(r.k), r.limit) << "slot " << r.k;
}

TEST(ResourceTypeNames, ByTypeNumber) {
  struct row {
    int t;
    const char *name;
  };
  const row rows[] = {{1, "STMBAL  "},  {7, "ABSBR   "},  {43, "CALCULAT"}, {72, "COOLING-"},
                      {77, "P-PLOT  "}, {95, "AIRFL   "}, {100, "CUSER2  "}};
  // Two words print eight characters, so CALCULAT fills both of them and shorter names carry their
  // blanks into the comparison.
  for (const row &r : rows) {
    EXPECT_EQ(printed(resource_type_name_words(r.t), 2), r.name) << "type " << r.t;
    EXPECT_TRUE(padded_words(resource_type_name_words(r.t), 2));
  }
  EXPECT_EQ(std::string_view(resource_type_name_words(0), 16), std::string(16, ' '));
  EXPECT_EQ(std::string_view(resource_type_name_words(101), 16), std::string(16, ' '));
}

TEST(ResourcePrintOrder, IsAPermutationOfTheTypes) {
  // Sorting works on a copy, which leaves the shared table in its print order.
  std::array<int, 100> sorted = resource_print_order;
  std::sort(sorted.begin(), sorted.end());
  // With exactly 100 entries, finding 1 to 100 after the sort proves that no type is missing or
  // printed twice.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i + 1);
}

TEST(ResourcePrintOrder, PairsOnTheBlockLines) {
  struct row {
    int line;
    const char *left, *right;
  };
  const row rows[] = {
      {1, "ABSBR   ", "AIRFL   "}, {27, "CALCULAT", "FRAKB   "}, {50, "VSCRUB  ", "WATER   "}};
  for (const row &r : rows) {
    const std::size_t at = static_cast<std::size_t>(2 * r.line - 2);
    EXPECT_EQ(printed(resource_type_name_words(resource_print_order[at]), 2), r.left);
    EXPECT_EQ(printed(resource_type_name_words(resource_print_order[at + 1]), 2), r.right);
  }
}

// Cross-checks the order against the names: ascending blank-padded names,
// with CALCULAT taken out of its sorted place and put before FRAKB.
TEST(ResourcePrintOrder, FollowsTheNamesInCharacterOrderExceptCalculat) {
  std::vector<std::string> names;
  for (int t = 1; t <= 100; ++t) names.push_back(printed(resource_type_name_words(t), 2));
  // Blanks sort before letters in ASCII, so the padding puts a short name ahead of a longer one
  // that begins with it.
  std::sort(names.begin(), names.end());
  auto calculat = std::find(names.begin(), names.end(), "CALCULAT");
  // The test has to stop here when the name is absent, because erasing the end iterator is
  // undefined.
  ASSERT_NE(calculat, names.end());
  names.erase(calculat);
  // FRAKB is looked up only after the erase, which invalidates iterators from the erased element
  // on.
  const auto frakb = std::find(names.begin(), names.end(), "FRAKB   ");
  names.insert(frakb, "CALCULAT");

  for (std::size_t i = 0; i < 100; ++i)
    EXPECT_EQ(printed(resource_type_name_words(resource_print_order[i]), 2), names[i])
        << "position " << i + 1;
}

}  // namespace
}  // namespace zacc::stats
