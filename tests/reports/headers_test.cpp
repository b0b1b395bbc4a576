// Dates, the clock-time forms and the summary matrix's page rule.
#include "reports/headers.h"

#include <gtest/gtest.h>

#include <limits>

#include "reports/summary_matrix.h"
#include "support/memory_host.h"

namespace zacc::reports {
namespace {

using testing::memory_output;

struct day_case {
  double seconds;
  day_clock want;
};

TEST(clock_forms, day_clock_truncates_and_never_carries) {
  const day_case cases[] = {
      {0.0, {0, 0, 0, 0.0}},
      {86400.0 + 3600.0 + 60.0 + 1.5, {1, 1, 1, 1.5}},
      {59.996, {0, 0, 0, 59.996}},  // prints 60.00 under F5.2, no carry
      {86400000.0, {1000, 0, 0, 0.0}},
  };
  for (const auto &c : cases) {
    const day_clock t = to_day_clock(c.seconds);
    EXPECT_EQ(t.days, c.want.days) << c.seconds;
    EXPECT_EQ(t.hours, c.want.hours) << c.seconds;
    EXPECT_EQ(t.minutes, c.want.minutes) << c.seconds;
    EXPECT_DOUBLE_EQ(t.seconds, c.want.seconds) << c.seconds;
  }
  const hour_clock h = to_hour_clock(86400.0 + 3600.0 + 60.0 + 1.5);
  EXPECT_EQ(h.hours, 25);
  EXPECT_EQ(h.minutes, 1);
  EXPECT_DOUBLE_EQ(h.seconds, 1.5);
}

// Past 60 * INT64_MAX / 60 seconds no clock can count its minutes in
// seconds: the minutes stop at that limit, where every field is too wide to
// print anyway. Below it, and from 9.0e18 minutes on, nothing changes.
TEST(clock_forms, minutes_stop_where_their_seconds_no_longer_fit) {
  constexpr double at_limit = 0x1p63;  // 60 times the most minutes, rounded to a double
  const day_case cases[] = {
      {at_limit, {106751991167300, 15, 28, 0.0}},
      {1.0e19, {106751991167300, 15, 28, 1.0e19 - at_limit}},
      {-1.0e19, {-106751991167300, -15, -28, -1.0e19 + at_limit}},
      {1.0e21, {0, 0, 0, 1.0e21}},  // 9.0e18 minutes or more: 0, as always
  };
  for (const auto &c : cases) {
    const day_clock t = to_day_clock(c.seconds);
    EXPECT_EQ(t.days, c.want.days) << c.seconds;
    EXPECT_EQ(t.hours, c.want.hours) << c.seconds;
    EXPECT_EQ(t.minutes, c.want.minutes) << c.seconds;
    EXPECT_EQ(t.seconds, c.want.seconds) << c.seconds;
    const hour_clock h = to_hour_clock(c.seconds);
    EXPECT_EQ(h.hours, c.want.days * 24 + c.want.hours) << c.seconds;
    EXPECT_EQ(h.minutes, c.want.minutes) << c.seconds;
  }
  const hour_clock nan = to_hour_clock(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(nan.hours, 0);
  EXPECT_EQ(nan.minutes, 0);
}

report_context make_context(memory_output &out, std::int64_t page_length) {
  report_units units{0, 1, 2, 3, 8, page_length};
  header_values header;
  header.report_from = {3, 5, 2004};
  header.report_to = {0, 0, 0};
  header.file_first = {1, 1, 97};
  header.file_last = {12, 31, 1999};
  return report_context(out, units, header);
}

TEST(headers, dates_print_in_fixed_fields) {
  memory_output out;
  report_context ctx = make_context(out, 60);
  write_opening_header(ctx, 2);
  const auto lines = out.lines_of(2);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], "  REPORT FOR:  3/ 5/2004 TO  0/ 0/   0");
  EXPECT_EQ(lines[2], "  ACCOUNTING FILE COVERS THE PERIOD:  1/ 1/  97 TO 12/31/1999");
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "");
}

// Which rows of a run of `rows` matrix rows get a page break or a blank line.
struct page_rule_outcome {
  std::vector<int> breaks, blanks;
};

page_rule_outcome page_rule(std::int64_t page_length, int rows) {
  memory_output out;
  report_context ctx = make_context(out, page_length);
  summary_matrix matrix(2);
  std::array<std::int64_t, 8> name{};
  name.fill(0x2020202020202020);
  page_rule_outcome got;
  for (int i = 1; i <= rows; ++i) {
    const std::size_t before = out.lines.size();
    matrix.write_row(ctx, {name.data(), {}, {}, 0.0, 0.0, 0.0, 0, 0, 0}, i);
    const std::size_t added = out.lines.size() - before;
    if (added == 9) got.breaks.push_back(i);  // page eject, 7 heading lines, the row
    if (added == 2) got.blanks.push_back(i);
  }
  return got;
}

TEST(summary_matrix, page_rule) {
  const page_rule_outcome short_pages = page_rule(7, 12);
  EXPECT_EQ(short_pages.breaks, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(short_pages.blanks.empty());

  const page_rule_outcome sixty = page_rule(60, 120);
  // the counter starts at 10: row 50 reaches 60, row 51 breaks; then 7 + 53 = 60 at row 104
  EXPECT_EQ(sixty.breaks, (std::vector<int>{51, 105}));
  EXPECT_EQ(sixty.blanks, (std::vector<int>{10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120}));
}

}  // namespace
}  // namespace zacc::reports
