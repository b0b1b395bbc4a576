// The report period: the spellings of a date, the named periods, open
// ends, and the days relative to a today pinned by ZACC_TODAY.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

using nlohmann::json;
using strings = std::vector<std::string>;

// Ends are compared as [month, day, year], the order of the arrays in the dry run's report_from
// and report_to; [0, 0, 0] stands for no period.
json triple(std::int64_t m, std::int64_t d, std::int64_t y) { return json::array({m, d, y}); }

// Day 75 of a leap year (31 + 29 + 15), so now-75d lands on December 31, 2023 and now-15days on
// February 29. The expected values in the tables are counted from this day; moving it means
// recounting them.
constexpr const char *pinned_today = "2024-03-15";

// Leaves the directory empty, which run() replaces with the test's scratch directory. The day is
// passed on as plain text, so a test can also hand the tool a bad one.
run_options today_is(const char *day) {
  run_options o;
  o.env.emplace_back("ZACC_TODAY", day);
  return o;
}

class period_test : public report_tool_test {};

// ---- Spellings of a date ----------------------------------------------------

struct spelling_case {
  // Becomes the test's name through by_what, where each character other than a letter or digit
  // turns into an underscore; two entries of one table must still differ after that.
  const char *what;
  const char *text;
  json expected;  // month, day, year
};

const spelling_case spelling_cases[] = {
    {"ISO", "2024-01-05", triple(1, 5, 2024)},
    {"ISO single digits", "2024-1-5", triple(1, 5, 2024)},
    {"ISO mixed digits", "2024-12-5", triple(12, 5, 2024)},
    {"compact", "20240105", triple(1, 5, 2024)},
    {"month day year", "1/5/2024", triple(1, 5, 2024)},
    {"month day year padded", "01/05/2024", triple(1, 5, 2024)},
    {"leap day", "2/29/2024", triple(2, 29, 2024)},
    {"today", "today", triple(3, 15, 2024)},
    {"now", "now", triple(3, 15, 2024)},
    {"yesterday", "yesterday", triple(3, 14, 2024)},
    {"days back short", "now-30d", triple(2, 14, 2024)},
    {"days back long", "now-30days", triple(2, 14, 2024)},
    {"one day back", "now-1day", triple(3, 14, 2024)},
    {"no days back", "now-0d", triple(3, 15, 2024)},
    {"back over the leap day", "now-15days", triple(2, 29, 2024)},
    {"back over the year", "now-75d", triple(12, 31, 2023)},
    // From midnight (ZACC_TODAY without an hour): 36 hours back is noon of
    // the day before yesterday.
    {"hours back", "now-36hours", triple(3, 13, 2024)},
    {"one hour back", "now-1h", triple(3, 14, 2024)},
    {"weeks back", "now-2weeks", triple(3, 1, 2024)},
};

class date_spelling : public period_test, public ::testing::WithParamInterface<spelling_case> {};

// Gives the same text for both ends, so each spelling is read once as a start and once as an end,
// and neither is filled in from the file. The sample need not have a record on that day, since
// only the ends are compared.
TEST_P(date_spelling, NamesTheSameDayAtEitherEnd) {
  const spelling_case &c = GetParam();
  write_sample();
  const json call =
      planned_call({"acct.dat", "--from", c.text, "--to", c.text}, today_is(pinned_today));
  EXPECT_EQ(call["report_from"], c.expected);
  EXPECT_EQ(call["report_to"], c.expected);
}

INSTANTIATE_TEST_SUITE_P(table, date_spelling, ::testing::ValuesIn(spelling_cases), by_what);

struct refused_case {
  const char *what;
  std::vector<std::string> args;  // after the file
  // Matched as a substring, so an entry can give just the part that tells its refusal from the
  // others. An empty text would match anything.
  const char *message;            // part of the one-line message
};

// Every refusal of a date shows a form that is accepted.
const refused_case refused_dates[] = {
    {"two-digit year",
     {"--from", "1/5/24"},
     "--from: bad date \"1/5/24\": a two-digit year is "
     "ambiguous; write all four digits, as in 1/5/2024"},
    {"two-digit ISO year", {"--to", "24-1-5"}, "\"24-1-5\": a two-digit year is ambiguous"},
    {"compact two-digit year", {"--from", "240105"}, "a two-digit year is ambiguous"},
    {"three-digit year", {"--from", "1/5/202"}, "not a date (write YYYY-MM-DD"},
    {"no such day", {"--from", "2023-02-29"}, "February 2023 has no day 29 (it has 28)"},
    {"day 31 of April", {"--to", "4/31/2024"}, "April 2024 has no day 31 (it has 30)"},
    {"day 0", {"--from", "20240100"}, "January 2024 has no day 0"},
    {"month 13", {"--from", "13/1/2024"}, "there is no month 13"},
    {"month 0", {"--from", "2024-0-10"}, "there is no month 0"},
    {"year 0", {"--from", "0000-01-01"}, "there is no year 0"},
    {"slashes in ISO order", {"--from", "2024/01/05"}, "not a date (write YYYY-MM-DD"},
    {"three-digit month", {"--from", "2024-001-05"}, "not a date"},
    {"blank before", {"--from", " 2024-01-05"}, "not a date"},
    {"trailing text", {"--from", "1/5/2024x"}, "not a date"},
    {"empty", {"--to", ""}, "--to: bad date \"\": not a date"},
    {"tomorrow", {"--to", "tomorrow"}, "now-Nd or now-Ndays"},
    {"days ahead", {"--to", "now+1d"}, "not a date"},
    {"days without a number", {"--from", "now-d"}, "not a date"},
    {"months", {"--from", "now-1month"}, "not a date"},
    {"capitals", {"--from", "Today"}, "not a date"},
    {"file period end", {"--file-period", "2024-01-01:2024-02-30"}, "--file-period: bad date"},
};

class refused_date : public period_test, public ::testing::WithParamInterface<refused_case> {};

TEST_P(refused_date, IsAUsageErrorThatShowsAnAcceptedForm) {
  const refused_case &c = GetParam();
  write_sample();
  strings args{"acct.dat"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  // Uses run() rather than planned_call(), which would itself fail the test on the nonzero status.
  const tool_result r = run(args, today_is(pinned_today));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  // The first newline must also be the last character. With no output at all both sides wrap to
  // npos and agree, so it is the message check below that rejects a silent refusal.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // The last two alternatives cover dates of a good form that name a day, month or year that does
  // not exist, such as 2023-02-29; there the message gives the number at fault instead of a form.
  EXPECT_TRUE(r.err.find("1/5/2024") != std::string::npos ||
              r.err.find("YYYY-MM-DD") != std::string::npos ||
              r.err.find(" has no day ") != std::string::npos ||
              r.err.find("there is no ") != std::string::npos)
      << "no accepted form shown: " << r.err;
}

INSTANTIATE_TEST_SUITE_P(table, refused_date, ::testing::ValuesIn(refused_dates), by_what);

// ---- Named periods and open ends ---------------------------------------------

struct period_case {
  const char *what;
  std::vector<std::string> args;  // after the file
  // Pinned per case because the month arithmetic depends on it: --last-month on 2024-01-10 has to
  // step back over the year to December 2023.
  const char *today;
  // An open end is expected with its filled-in value: --from 2024-03-01 ends on 7/4/2024, the
  // sample's last date, or on 6/30/2024 when --file-period ends there, which then leaves out C.
  json from, to;  // as the library gets them
  // Sorted and without repeats: A has records on 12/31/2023 and 2/1/2024 but is listed once, and
  // the blank account appears as **BLANK*.
  strings ids;    // found in the period
};

// The sample's records fall on 12/31/2023, 1/10, 2/1, 3/5 and 7/4/2024.
const period_case period_cases[] = {
    {"no period", {}, pinned_today, triple(0, 0, 0), triple(0, 0, 0), {"**BLANK*", "A", "B", "C"}},
    {"month", {"--month", "2024-03"}, pinned_today, triple(3, 1, 2024), triple(3, 31, 2024), {"B"}},
    {"month of one digit",
     {"--month", "2024-2"},
     pinned_today,
     triple(2, 1, 2024),
     triple(2, 29, 2024),
     {"A"}},
    {"month compact",
     {"--month", "202402"},
     pinned_today,
     triple(2, 1, 2024),
     triple(2, 29, 2024),
     {"A"}},
    {"month over year",
     {"--month", "3/2024"},
     pinned_today,
     triple(3, 1, 2024),
     triple(3, 31, 2024),
     {"B"}},
    {"year", {"--year", "2023"}, pinned_today, triple(1, 1, 2023), triple(12, 31, 2023), {"A"}},
    {"last month", {"--last-month"}, pinned_today, triple(2, 1, 2024), triple(2, 29, 2024), {"A"}},
    {"last month in January",
     {"--last-month"},
     "2024-01-10",
     triple(12, 1, 2023),
     triple(12, 31, 2023),
     {"A"}},
    {"this month", {"--this-month"}, pinned_today, triple(3, 1, 2024), triple(3, 31, 2024), {"B"}},
    {"this month in December",
     {"--this-month"},
     "2023-12-31",
     triple(12, 1, 2023),
     triple(12, 31, 2023),
     {"A"}},
    {"open end",
     {"--from", "2024-03-01"},
     pinned_today,
     triple(3, 1, 2024),
     triple(7, 4, 2024),
     {"B", "C"}},
    {"open start",
     {"--to", "2024-01-10"},
     pinned_today,
     triple(12, 31, 2023),
     triple(1, 10, 2024),
     {"**BLANK*", "A"}},
    {"open end from a given file period",
     {"--from", "2024-03-01", "--file-period", "1/1/2024:2024-06-30"},
     pinned_today,
     triple(3, 1, 2024),
     triple(6, 30, 2024),
     {"B"}},
    {"open start from a given file period",
     {"--to", "3/5/2024", "--file-period", "2024-02-01:2024-12-31"},
     pinned_today,
     triple(2, 1, 2024),
     triple(3, 5, 2024),
     {"A", "B"}},
    {"the last thirty days to the file's end",
     {"--from", "now-30days"},
     "2024-03-04",
     triple(2, 3, 2024),
     triple(7, 4, 2024),
     {"B", "C"}},
    {"yesterday alone",
     {"--from", "yesterday", "--to", "yesterday"},
     "2024-02-02",
     triple(2, 1, 2024),
     triple(2, 1, 2024),
     {"A"}},
};

class named_period : public period_test, public ::testing::WithParamInterface<period_case> {};

// Both ends belong to the period: yesterday seen from 2024-02-02 is 2/1 to 2/1 and still finds A.
// Thirty days back from 2024-03-04 is 2/3, two days too late for that record. A start of 1/1/2025
// with the end filled in as 7/4/2024 is accepted and finds nothing, whereas two given ends in that
// order are refused (see refused_periods).
TEST_P(named_period, GivesTheLibraryItsEndsAndFindsTheIdentifiersInside) {
  const period_case &c = GetParam();
  write_sample();
  strings args{"acct.dat"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const json call = planned_call(args, today_is(c.today));
  EXPECT_EQ(call["report_from"], c.from);
  EXPECT_EQ(call["report_to"], c.to);
  // Compares the whole list, order included; an empty vector becomes an empty array, not null.
  EXPECT_EQ(call["ids"], json(c.ids));
}

INSTANTIATE_TEST_SUITE_P(table, named_period, ::testing::ValuesIn(period_cases), by_what);

// The closed run spells out 7/4/2024, the date the open run has to find in the file itself.
// Separate output directories keep the second run from replacing the reports of the first. The
// start leaves out the records of 12/31/2023 and 1/10/2024, so the period does affect what is
// reported.
TEST_F(period_test, AnOpenEndWritesTheReportsOfTheFilledInPeriod) {
  write_sample();
  const strings open{"acct.dat", "--from", "2024-02-01", "-o", "open", "--quiet"};
  const strings closed{"acct.dat", "--from", "2024-02-01", "--to",
                       "7/4/2024", "-o",     "closed",     "--quiet"};
  ASSERT_EQ(run(open).status, 0);
  ASSERT_EQ(run(closed).status, 0);
  for (const char *report : {"summary.txt", "detail.txt", "progress.txt", "diagnostic.txt"})
    EXPECT_EQ(read_file(at(std::string("open/") + report)),
              read_file(at(std::string("closed/") + report)))
        << report;
}

// With no date in the file to fill in the open end, the given end is dropped as well: both come
// out as zeros, not one zero triple beside 1/1/2024. The run still succeeds, as planned_call()
// checks.
TEST_F(period_test, AnOpenEndInAFileWithoutDatesMeansNoPeriodTest) {
  write_accounting("acct.dat", {tools::short_record("SHORTY")});
  for (const char *end : {"--from", "--to"}) {
    const json call = planned_call({"acct.dat", end, "2024-01-01"});
    EXPECT_EQ(call["report_from"], triple(0, 0, 0)) << end;
    EXPECT_EQ(call["report_to"], triple(0, 0, 0)) << end;
  }
}

TEST_F(period_test, TodayComesFromTheClockWithoutZaccToday) {
  // The test and the tool read the clock apart: retry across midnight.
  write_sample();
  // If midnight falls between the two readings, the first attempt differs and the second compares
  // two readings of the new day. A tool that is really wrong differs on both.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    // The two functions take their arguments in opposite order. Both give local time, so the
    // tool's today is expected to be the local day, not the UTC one.
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // tm_mon counts from 0 and tm_year from 1900: March 15, 2024 is held as 2, 15 and 124.
    const json expected = triple(local.tm_mon + 1, local.tm_mday, local.tm_year + 1900);
    const json call = planned_call({"acct.dat", "--from", "today", "--to", "today"});
    // A mismatch on the first attempt is passed over without a failure; the last attempt is
    // compared whatever it gave, so the loop cannot end without a check.
    if (call["report_from"] == expected || attempt == 1) {
      EXPECT_EQ(call["report_from"], expected);
      break;
    }
  }
}

const refused_case refused_periods[] = {
    {"month with from",
     {"--month", "2024-03", "--from", "2024-01-01"},
     "--from and --month cannot be used together: each names the report period"},
    {"year with to", {"--to", "2024-01-01", "--year", "2024"}, "--to and --year cannot be used"},
    {"month with year", {"--month", "2024-03", "--year", "2024"}, "--month and --year cannot"},
    {"last and this month", {"--this-month", "--last-month"}, "--last-month and --this-month"},
    {"last month with from", {"--last-month", "--from", "today"}, "--from and --last-month"},
    {"month 13", {"--month", "2024-13"}, "--month: \"2024-13\": there is no month 13"},
    {"month of a two-digit year", {"--month", "24-03"}, "a two-digit year is ambiguous"},
    {"month without a month",
     {"--month", "2024"},
     "not a month (write YYYY-MM, YYYY-M, YYYYMM or M/YYYY, as in 2024-03)"},
    {"month as a date", {"--month", "2024-03-01"}, "not a month (write YYYY-MM"},
    {"two-digit year", {"--year", "24"}, "--year: \"24\": a two-digit year is ambiguous"},
    {"year 0", {"--year", "0000"}, "not a year of four digits, 0001 to 9999"},
    {"year with a letter", {"--year", "2o24"}, "not a year of four digits"},
    {"from after to", {"--from", "2024-06-01", "--to", "5/31/2024"}, "is after"},
    // An open end is the file period's: the period must not come out reversed.
    {"open end after the file's end",
     {"--from", "2025-01-01"},
     "--from 2025-01-01 is after the last date of the accounting file, 2024-07-04, where the "
     "report period ends without --to"},
    {"open start after the end",
     {"--to", "2023-01-01"},
     "--to 2023-01-01 is before the first date of the accounting file, 2023-12-31, where the "
     "report period begins without --from"},
    {"open end after the given file period's end",
     {"--from", "2025-01-01", "--file-period", "2024-01-01:2024-12-31"},
     "--from 2025-01-01 is after the last date of --file-period, 2024-12-31"},
};

class refused_period : public period_test, public ::testing::WithParamInterface<refused_case> {};

TEST_P(refused_period, IsAUsageErrorWithNothingWritten) {
  const refused_case &c = GetParam();
  write_sample();
  strings args{"acct.dat"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const tool_result r = run(args, today_is(pinned_today));
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  // files_below() lists directories too, so even an empty output directory left by a refused run
  // would show up here.
  EXPECT_EQ(files_below(dir_), strings{"acct.dat"});
}

INSTANTIATE_TEST_SUITE_P(table, refused_period, ::testing::ValuesIn(refused_periods), by_what);

// --last-month has to know today and so reads the variable, whose two-digit year is refused like
// any other. The second run names no period, and the same bad value must not stop it.
TEST_F(period_test, ABadZaccTodayIsRefusedOnlyWhenADateIsRead) {
  write_sample();
  const run_options bad = today_is("3/15/24");
  const tool_result refused = run({"acct.dat", "--last-month", "--dry-run"}, bad);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("ZACC_TODAY: bad date \"3/15/24\""), std::string::npos) << refused.err;
  EXPECT_EQ(run({"acct.dat", "--dry-run"}, bad).status, 0) << "no date was asked for";
}

}  // namespace
}  // namespace zacc::testing
