// A run that finds nothing says so in one warning naming the report period
// and the file's, and writes its (empty) reports; --strict makes it exit 5,
// as it does for an identifier asked for that has no run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

using strings = std::vector<std::string>;

struct nothing_case {
  const char *what;
  strings args;         // after the accounting file acct.dat
  bool empty_file;      // acct.dat holds nothing
  std::string warning;  // the last line on standard error, "" for none
};

void PrintTo(const nothing_case &c, std::ostream *os) { *os << c.what; }

// The sample file covers 2023-12-31 to 2024-07-04; today is pinned.
const nothing_case nothing_cases[] = {
    {"a year before the file",
     {"--year", "2022"},
     false,
     "zacc-report: warning: the report period 2022-01-01 to 2022-12-31 lies outside the "
     "accounting file's period, 2023-12-31 to 2024-07-04: the reports are empty"},
    {"last month on an old file",
     {"--last-month"},
     false,
     "zacc-report: warning: the report period 2025-02-01 to 2025-02-28 lies outside the "
     "accounting file's period, 2023-12-31 to 2024-07-04: the reports are empty"},
    {"a month inside without a run",
     {"--month", "2024-05"},
     false,
     "zacc-report: warning: no run in the report period 2024-05-01 to 2024-05-31 (the accounting "
     "file covers 2023-12-31 to 2024-07-04): the reports are empty"},
    {"an empty file",
     {},
     true,
     "zacc-report: warning: the accounting file holds no run: the reports are empty"},
    {"an empty file and a period",
     {"--year", "2024"},
     true,
     "zacc-report: warning: the accounting file holds no run (the report period 2024-01-01 to "
     "2024-12-31): the reports are empty"},
    {"an identifier without a run",
     {"--id", "Z"},
     false,
     "zacc-report: warning: no record of account \"Z\" in the accounting file"},
    {"runs found", {"--year", "2024"}, false, ""},
};

class found_nothing : public report_tool_test,
                      public ::testing::WithParamInterface<nothing_case> {};

TEST_P(found_nothing, WarnsOnceAndWithStrictExitsFive) {
  const nothing_case &c = GetParam();
  if (c.empty_file) {
    write_text(at("acct.dat"), "");
  } else {
    write_sample();
  }
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "--strict" : "without --strict");
    strings args{"acct.dat", "-o", strict ? "strict" : "plain"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (strict) args.push_back("--strict");
    run_options o;
    o.env = {{"ZACC_TODAY", "2025-03-15"}};
    const tool_result r = run(args, o);
    EXPECT_EQ(r.status, strict && !c.warning.empty() ? 5 : 0) << r.err;
    EXPECT_EQ(r.err, c.warning.empty() ? "" : c.warning + "\n");
    EXPECT_EQ(files_below(at(strict ? "strict" : "plain")).size(), 4u) << "the reports";
  }
}

INSTANTIATE_TEST_SUITE_P(table, found_nothing, ::testing::ValuesIn(nothing_cases), by_what);

// What the header prints for the period the library is given stays as it
// is: a period outside the file's is printed as given.
TEST_F(report_tool_test, AReportPeriodOutsideTheFileIsPrintedAsGiven) {
  write_sample();
  const tool_result r = run({"acct.dat", "--year", "2023", "--summary", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("REPORT FOR:  1/ 1/2023 TO 12/31/2023"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace zacc::testing
