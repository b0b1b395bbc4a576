// Run classes from run_type_code and edit_flag, and the two words the run
// log prints for a run.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string_view>

#include "stats/class_stats.h"

namespace zacc::stats {
namespace {

// Runs table rows through the classification functions and compares the results with the expected
// class number and words. The number that classify_run returns is fed straight into class_word, so
// number and word are checked as a chain, while kind_word takes the edit flag alone. Words are
// compared as fixed eight-byte views, so their blank padding counts. Class numbers out of range
// and the bounds of accepted CPU seconds have tests of their own.
std::string_view word(const char *w) { return {w, 8}; }

struct classify_case {
  std::int64_t run_type_code, edit_flag;
  int class_number;
  const char *class_word, *kind_word;
};

// A code has to match exactly: 10 gives class 3, while 11 and 20 give 0. Under code 1 the edit
// flag picks the class (0 gives 1, 1 gives 2, others 0), but 10 with flag 5 stays class 3 and only
// its kind word turns to GARB.
const classify_case classify_cases[] = {
    {1, 0, 1, "STD     ", "NEW     "},        {1, 1, 2, "EDIT    ", "EDIT    "},
    {1, 2, 0, "GARB    ", "GARB    "},        {1, -1, 0, "GARB    ", "GARB    "},
    {10, 0, 3, "COST    ", "NEW     "},       {10, 5, 3, "COST    ", "GARB    "},
    {100, 1, 4, "DRS     ", "EDIT    "},      {1000, 7, 5, "TGS     ", "GARB    "},
    {10000, 0, 6, "ADA     ", "NEW     "},    {100000, 1, 7, "PCES    ", "EDIT    "},
    {1000000, 0, 8, "PROP    ", "NEW     "},  {0, 0, 0, "GARB    ", "NEW     "},
    {20, 0, 0, "GARB    ", "NEW     "},       {-1, 1, 0, "GARB    ", "EDIT    "},
    {10000000, 0, 0, "GARB    ", "NEW     "}, {11, 0, 0, "GARB    ", "NEW     "},
};

TEST(ClassifyRun, ByRunTypeCodeAndEditFlag) {
  for (const classify_case &c : classify_cases) {
    SCOPED_TRACE(::testing::Message()
                 << "run_type_code " << c.run_type_code << ", edit_flag " << c.edit_flag);
    const int k = classify_run(c.run_type_code, c.edit_flag);
    EXPECT_EQ(k, c.class_number);
    EXPECT_EQ(word(class_word(k)), c.class_word);
    EXPECT_EQ(word(kind_word(c.edit_flag)), c.kind_word);
  }
}

TEST(ClassWord, OutOfRangeNumbersReadGarbage) {
  for (int k : {-1, 9, 100}) EXPECT_EQ(word(class_word(k)), "GARB    ") << k;
}

struct cpu_case {
  double seconds;
  bool accepted;
};

TEST(AcceptedCpu, Bounds) {
  // The interval is closed at zero and open at 100000.0; a tiny negative such as -1.0e-300 is
  // already out.
  const cpu_case cases[] = {{0.0, true},
                            {-0.0, true},
                            {99999.99, true},
                            {1.0e-300, true},
                            {100000.0, false},
                            {100000.01, false},
                            {-0.01, false},
                            {-1.0e-300, false},
                            {std::numeric_limits<double>::quiet_NaN(), false},
                            {std::numeric_limits<double>::infinity(), false},
                            {-std::numeric_limits<double>::infinity(), false}};
  for (const cpu_case &c : cases) EXPECT_EQ(is_accepted_cpu(c.seconds), c.accepted) << c.seconds;
}

}  // namespace
}  // namespace zacc::stats
