// The date reader both tools share, and generate's dates through it.
#include "common/date_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "acct_test_support.h"

namespace zacc::acct_test {
namespace {

using tools::calendar_date;

// Relative words count from this fixed day, so the table does not depend on the clock. It lies
// just after a 29 February, which the relative cases step over.
constexpr calendar_date today{2024, 3, 15};

// A row expects either a date or a refusal. Year 0 can mark the refusal because the reader itself
// refuses that year, so no accepted text can have it.
struct read_case {
  const char *text;
  calendar_date expected;  // year 0: refused
  const char *problem;     // part of the reason, when refused
};

// clang-format off
const read_case read_cases[] = {
    {"2024-03-15", {2024, 3, 15}, ""},
    {"2024-3-5", {2024, 3, 5}, ""},
    {"2024-03-5", {2024, 3, 5}, ""},
    {"20240305", {2024, 3, 5}, ""},
    {"3/5/2024", {2024, 3, 5}, ""},
    {"03/05/2024", {2024, 3, 5}, ""},
    {"0001-01-01", {1, 1, 1}, ""},
    {"9999-12-31", {9999, 12, 31}, ""},
    {"2000-02-29", {2000, 2, 29}, ""},
    {"today", today, ""},
    {"now", today, ""},
    {"yesterday", {2024, 3, 14}, ""},
    {"now-0d", today, ""},
    {"now-1d", {2024, 3, 14}, ""},
    {"now-1day", {2024, 3, 14}, ""},
    {"now-15days", {2024, 2, 29}, ""},
    {"now-366days", {2023, 3, 15}, ""},
    {"now-738959d", {1, 1, 1}, ""},
    {"now-1w", {2024, 3, 8}, ""},
    {"now-2weeks", {2024, 3, 1}, ""},
    {"now-1week", {2024, 3, 8}, ""},
    // At 10:00: 10 hours back is midnight, 11 the day before.
    {"now-10h", today, ""},
    {"now-11h", {2024, 3, 14}, ""},
    {"now-36hours", {2024, 3, 13}, ""},
    {"now-1hour", today, ""},
    {"now-34hours", {2024, 3, 14}, ""},
    {"1900-02-29", {}, "February 1900 has no day 29 (it has 28)"},
    {"2023-02-29", {}, "February 2023 has no day 29"},
    {"2024-06-31", {}, "June 2024 has no day 31 (it has 30)"},
    {"2024-00-01", {}, "there is no month 0"},
    {"13/01/2024", {}, "there is no month 13"},
    {"0000-01-01", {}, "there is no year 0"},
    {"1/5/24", {}, "a two-digit year is ambiguous; write all four digits, as in 1/5/2024"},
    {"24-01-05", {}, "a two-digit year is ambiguous"},
    {"240105", {}, "a two-digit year is ambiguous"},
    {"5.1.2024", {}, "not a date (write YYYY-MM-DD, YYYY-M-D, YYYYMMDD, M/D/YYYY, today"},
    {"2024-01-05T00:00", {}, "not a date"},
    {"2024--05", {}, "not a date"},
    {"1/5/02024", {}, "not a date"},
    {"+2024-01-05", {}, "not a date"},
    {"2024-1-+5", {}, "not a date"},
    {"2024 01 05", {}, "not a date"},
    {"now-", {}, "not a date"},
    {"now-1", {}, "not a date"},
    {"now-1month", {}, "not a date"},
    {"now-12345678d", {}, "not a date"},
    {"now-1.5h", {}, "not a date"},
    {"now-738960d", {}, "that is before the year 0001"},
    {"NOW", {}, "not a date"},
    {"", {}, "not a date"},
};
// clang-format on

TEST(DateText, ReadsTheAcceptedSpellingsAndSaysWhyNotOfTheRest) {
  for (const read_case &c : read_cases) {
    SCOPED_TRACE(c.text);
    const tools::date_reading r = tools::read_date(c.text, today, 10);
    if (c.expected.year != 0) {
      ASSERT_TRUE(r.date.has_value()) << r.problem;
      EXPECT_EQ(*r.date, c.expected);
      EXPECT_EQ(r.problem, "");
    } else {
      EXPECT_FALSE(r.date.has_value());
      EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
    }
  }
}

// The month forms are the day forms without their day.
TEST(DateText, MonthsAreWrittenAsTheDaysAre) {
  using month = std::pair<std::int32_t, std::uint32_t>;
  const struct {
    const char *text;
    std::optional<month> expected;
    const char *problem;
  } cases[] = {
      {"2024-03", month{2024, 3}, ""},
      {"2024-3", month{2024, 3}, ""},
      {"202403", month{2024, 3}, ""},
      {"3/2024", month{2024, 3}, ""},
      {"03/2024", month{2024, 3}, ""},
      {"2024-13", std::nullopt, "there is no month 13"},
      {"0/2024", std::nullopt, "there is no month 0"},
      {"3/24", std::nullopt, "a two-digit year is ambiguous"},
      {"2403", std::nullopt, "not a month (write YYYY-MM, YYYY-M, YYYYMM or M/YYYY"},
      {"2024-03-05", std::nullopt, "not a month"},
      {"2024-003", std::nullopt, "not a month"},
      {"2024", std::nullopt, "not a month"},
      {"March", std::nullopt, "not a month"},
      {"", std::nullopt, "not a month"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    const tools::month_reading r = tools::read_month(c.text);
    EXPECT_EQ(r.month, c.expected);
    EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
  }
}

TEST(DateText, TheTodayOfTheEnvironmentTakesNoRelativeWords) {
  EXPECT_EQ(tools::read_today("2024-03-15").date, today);
  EXPECT_EQ(tools::read_today("2024-03-15").hour, 0u);
  EXPECT_EQ(tools::read_today("2024-03-15T10").hour, 10u);
  EXPECT_EQ(tools::read_today("3/15/2024").date, today);
  for (const char *bad : {"today", "now-1d", "2024-02-30", "", "2024-03-15T24", "2024-03-15T"}) {
    const tools::date_reading r = tools::read_today(bad);
    EXPECT_FALSE(r.date.has_value()) << bad;
    EXPECT_EQ(r.problem.rfind("ZACC_TODAY: bad date \"" + std::string(bad) + "\": ", 0), 0u)
        << r.problem;
  }
  EXPECT_TRUE(tools::read_today(nullptr).date.has_value()) << "the clock";
}

TEST(DateText, DaysSinceTheEpochGoBothWays) {
  EXPECT_EQ(tools::days_since_epoch({1970, 1, 1}), 0);
  // 28 February to 1 March is 2 days in 2024 because of the 29th; in a common year it would be 1.
  EXPECT_EQ(tools::days_since_epoch({2024, 3, 1}) - tools::days_since_epoch({2024, 2, 28}), 2);
  // The first two dates lie before 1970 and have negative counts: 31 December 1969 is -1 and 1
  // January of year 1 is -719162. A division that rounds toward zero would go wrong there.
  for (const calendar_date d : {calendar_date{1, 1, 1}, {1969, 12, 31}, {2024, 2, 29}})
    EXPECT_EQ(tools::date_of_days(tools::days_since_epoch(d)), d);
  // The year is padded to four digits, so the texts keep one width.
  EXPECT_EQ(tools::iso_text({987, 6, 5}), "0987-06-05");
}

// generate takes every spelling that zacc-report takes, to the same file.
TEST(DateText, GenerateTakesTheSharedSpellings) {
  // The helper below pins today to 2024-03-15 for each run, so the relative spellings name the
  // same days whenever the test runs.
  scratch_dir dir;
  const auto generated = [&](const std::string &from, const std::string &to,
                             const std::string &name) {
    const std::string file = dir.file(name);
    const run_result r = run_tool(
        dir, {"generate", "--records", "40", "--ids", "3", "--from", from, "--to", to, "-o", file},
        "", "2024-03-15");
    EXPECT_EQ(r.status, 0) << r.err;
    return read_bytes(file);
  };
  const auto iso = generated("2024-03-01", "2024-03-14", "iso.acct");
  // read_bytes gives an empty result for a file it cannot open, and two empty results would
  // compare equal.
  ASSERT_FALSE(iso.empty());
  // With today at 15 March, 14 days back is 1 March and yesterday is 14 March, so all four pairs
  // name the period of the ISO run.
  const std::vector<std::pair<std::string, std::string>> spellings{
      {"3/1/2024", "03/14/2024"},
      {"20240301", "2024-3-14"},
      {"now-14days", "yesterday"},
      {"now-14d", "now-1day"},
  };
  for (const auto &[from, to] : spellings)
    EXPECT_EQ(generated(from, to, "other.acct"), iso) << from << " " << to;
}

}  // namespace
}  // namespace zacc::acct_test
