// The line that says what the summary report's TOTAL VFRU left out: the
// resource types whose grand units are negative, or 1.0e7 and more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

using format::f_resource_units;

// A standard run of `account` with `units` of resource type `type` (1..100).
tools::record_builder run_with_units(const char *account, std::size_t type, double units) {
  auto r = account_run(account, 3, 5, 2024);
  r.element_real(f_resource_units, type - 1, units);
  return r;
}

struct left_out_case {
  const char *what;
  std::vector<tools::record_builder> records;
  std::vector<std::string> options;
  std::string line;  // "": no line
};

std::vector<left_out_case> left_out_cases() {
  // Type 5 reaches 1.0e7 over two accounts, neither of them alone.
  const std::vector<tools::record_builder> over{
      run_with_units("A", 5, 6.0e6), run_with_units("B", 5, 6.0e6), run_with_units("B", 9, 250.5)};
  const std::string one_type =
      "zacc-report: the summary report's TOTAL VFRU leaves out 1 resource type (12000000.00 "
      "units) whose totals are negative or 1.0e7 and more; zacc-acct usage or --json give the "
      "full figure\n";
  return {
      {"every type within the range",
       {run_with_units("A", 5, 9.0e6), run_with_units("A", 9, 1.0)},
       {},
       ""},
      {"one type over the range", over, {}, one_type},
      {"a negative type beside one over the range",
       {run_with_units("A", 5, 1.0e7), run_with_units("A", 9, -3.0)},
       {},
       "zacc-report: the summary report's TOTAL VFRU leaves out 2 resource types (9999997.00 "
       "units) whose totals are negative or 1.0e7 and more; zacc-acct usage or --json give the "
       "full figure\n"},
      {"with the figures in full as well", over, {"--json", "doc.json"}, one_type},
      {"no summary report", over, {"--reports", "detail,progress"}, ""},
      {"no text reports", over, {"--no-text", "--json", "doc.json"}, ""},
  };
}

class left_out_notice_test : public report_tool_test,
                             public ::testing::WithParamInterface<left_out_case> {};

TEST_P(left_out_notice_test, SaysWhatTheTotalLeftOutOnce) {
  const left_out_case &c = GetParam();
  write_accounting("acct.dat", c.records);
  std::vector<std::string> args{"acct.dat", "-o", "report", "-q"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  const tool_result r = run(args);
  ASSERT_EQ(r.status, 0) << r.err;
  // Amounts this large also print as asterisks, which another line tells.
  std::string told;
  for (std::size_t at = 0; at < r.err.size();) {
    const std::size_t end = r.err.find('\n', at);
    const std::string line = r.err.substr(at, end == std::string::npos ? end : end + 1 - at);
    if (line.find("asterisks") == std::string::npos) told += line;
    at = end == std::string::npos ? r.err.size() : end + 1;
  }
  EXPECT_EQ(told, c.line);
}

INSTANTIATE_TEST_SUITE_P(table, left_out_notice_test, ::testing::ValuesIn(left_out_cases()),
                         by_what);

// The JSON says the same, and with what the total holds gives the full
// figure.
TEST_F(report_tool_test, TheJsonTotalsHoldWhatTheTextTotalLeftOut) {
  write_accounting("acct.dat", {run_with_units("A", 5, 6.0e6), run_with_units("B", 5, 6.0e6),
                                run_with_units("B", 9, 250.5), run_with_units("B", 12, -1.5)});
  const tool_result r = run({"acct.dat", "--no-text", "--json", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto totals = nlohmann::json::parse(r.out)["totals"];
  EXPECT_EQ(totals["resource_units_in_range_total"], 250.5);
  EXPECT_EQ(totals["resource_types_left_out"], 2);
  EXPECT_EQ(totals["resource_units_left_out"], 1.2e7 - 1.5);
  EXPECT_EQ(totals["matrix"]["resource_units_total"], 1.2e7 + 250.5 - 1.5);
}

}  // namespace
}  // namespace zacc::testing
