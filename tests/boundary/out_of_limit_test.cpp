// Arguments outside the entry's limits, as a host that gets them wrong
// passes them: the call stays inside the library's own storage (the
// sanitizer build checks that) and does what zacc.h says, with the batch
// engine and with sequential passes alike.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "driver_harness.h"

namespace zacc::testing {
namespace {

using namespace accounting;
using namespace format;
using tools::record_builder;
using limits64 = std::numeric_limits<std::int64_t>;

record_builder run_of(const std::string &account) {
  record_builder r = tools::full_record(6, 15, 1999);
  r.text(f_account_no, account).real(f_sp_cpu_seconds, 2.0);
  return r;
}

// ACC1 twice (once with a project ID), ACC2, and a blank account.
std::vector<record_builder> sample() {
  return {run_of("ACC1"), run_of("ACC1").text(f_project_id, "PRJ1"), run_of("ACC2"), run_of("")};
}

// Rows ACC1 and **BLANK*, both processed.
call_setup two_rows() {
  call_setup s;
  s.names = {"ACC1", "**BLANK*"};
  s.order = {1, 2};
  s.selected = {1, 1};
  return s;
}

std::vector<std::string> runs_lines(const call_result &r) {
  return lines_starting(r.out, diag, "     WITH ");
}

std::string runs_line(std::int64_t runs) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "     WITH %6lld TOTAL RUNS,%6lld OF WHICH TERMINATED ABNORMALLY",
                static_cast<long long>(runs), 0LL);
  return buf;
}

struct out_of_limit {
  const char *what;
  std::function<void(call_setup &)> change;
  std::vector<std::int64_t> runs;  // per processed identifier
  const char *first_name;          // as the first processing line prints it
};

const std::string eight_words = "ACC1" + std::string(28, ' ');

const out_of_limit out_of_limits[] = {
    // No identifier field: every record reads as a blank identifier.
    {"kind 0", [](call_setup &s) { s.id_kind = 0; }, {0, 4}, "ACC1    "},
    {"kind 6", [](call_setup &s) { s.id_kind = 6; }, {0, 4}, "ACC1    "},
    {"kind -1", [](call_setup &s) { s.id_kind = -1; }, {0, 4}, "ACC1    "},
    {"largest kind", [](call_setup &s) { s.id_kind = limits64::max(); }, {0, 4}, "ACC1    "},
    {"smallest kind", [](call_setup &s) { s.id_kind = limits64::min(); }, {0, 4}, "ACC1    "},
    // A negative count or one above 8 matches no record; the listings
    // print no words or all eight.
    {"name words -1", [](call_setup &s) { s.name_words = -1; }, {0, 0}, ""},
    {"smallest name words", [](call_setup &s) { s.name_words = limits64::min(); }, {0, 0}, ""},
    {"name words 9", [](call_setup &s) { s.name_words = 9; }, {0, 0}, eight_words.c_str()},
    {"largest name words",
     [](call_setup &s) { s.name_words = limits64::max(); },
     {0, 0},
     eight_words.c_str()},
    // Within 8 but past the field: the words after it are the record's
    // next field (the project ID follows the account), compared as well.
    {"name words past the field", [](call_setup &s) { s.name_words = 3; }, {1, 1}, "ACC1        "},
    // A row below 1 is a name of blank words, which no record has (a blank
    // identifier reads as **BLANK*).
    {"row 0",
     [](call_setup &s) {
       s.order = {0, 2};
     },
     {0, 1},
     "        "},
    {"smallest row",
     [](call_setup &s) {
       s.order = {std::numeric_limits<std::int16_t>::min(), 2};
     },
     {0, 1},
     "        "},
    // No list: nothing is processed.
    {"count 0", [](call_setup &s) { s.id_count = 0; }, {}, nullptr},
    {"count -1", [](call_setup &s) { s.id_count = -1; }, {}, nullptr},
    {"smallest count", [](call_setup &s) { s.id_count = limits64::min(); }, {}, nullptr},
};

void PrintTo(const out_of_limit &c, std::ostream *os) { *os << c.what; }

class out_of_limit_test : public ::testing::TestWithParam<out_of_limit> {};

TEST_P(out_of_limit_test, StaysInsideAndDoesWhatTheHeaderSays) {
  const out_of_limit &c = GetParam();
  call_setup s = two_rows();
  c.change(s);
  std::vector<std::vector<std::string>> outputs;
  for (bool positions : {true, false}) {
    s.positions = positions;
    const call_result r = run_call(s, sample());
    std::vector<std::string> want;
    for (std::int64_t n : c.runs) want.push_back(runs_line(n));
    EXPECT_EQ(runs_lines(r), want) << (positions ? "batch engine" : "sequential passes");
    const auto processing = lines_starting(r.out, progress, "     PROCESSING ID NO   1 NAME = ");
    if (c.first_name == nullptr) {
      EXPECT_TRUE(processing.empty());
      EXPECT_TRUE(r.out.lines_of(detail).empty());
    } else {
      EXPECT_EQ(processing, std::vector<std::string>{"     PROCESSING ID NO   1 NAME = " +
                                                     std::string(c.first_name)});
    }
    std::vector<std::string> all;
    for (const auto &[unit, line] : r.out.lines) all.push_back(std::to_string(unit) + line);
    outputs.push_back(all);
  }
  EXPECT_EQ(outputs[0], outputs[1]) << "the engines differ";
}

INSTANTIATE_TEST_SUITE_P(table, out_of_limit_test, ::testing::ValuesIn(out_of_limits),
                         [](const auto &info) {
                           std::string name;
                           for (const char *p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// A page length of 0 or less breaks the page before every run-log entry and
// matrix row, as 0 does; a very large one never breaks it.
TEST(out_of_limit, PageLengthBelowOneActsAsZeroAndAHugeOneNeverBreaks) {
  call_setup s = two_rows();
  s.units.page_length = 0;
  const call_result zero = run_call(s, sample());
  for (std::int64_t length : {std::int64_t{-1}, std::int64_t{-60}, limits64::min()}) {
    s.units.page_length = length;
    EXPECT_EQ(run_call(s, sample()).out.lines, zero.out.lines) << length;
  }
  s.units.page_length = limits64::max();
  const call_result huge = run_call(s, sample());
  EXPECT_EQ(lines_starting(huge.out, detail, "1                         VESTRAFLOW RUN LOG FOR ID:")
                .size(),
            2u)
      << "one run-log header per identifier";
}

}  // namespace
}  // namespace zacc::testing
