// Limits on what comes in, each met with one line and its exit status, run
// under a limit on the tool's address space so that an input held whole
// where it must not be fails the test instead of passing slowly: an
// identifier file without line ends, a line far longer than an identifier,
// more identifiers than the text reports take, a stream of random bytes,
// an endless stream of records, and a compressed file with a frame that
// needs more than the input limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/compress.h"
#include "tools_acct/resource_limit.h"
#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

#if defined(_WIN32)
#define ZACC_SKIP_UNBOUNDED GTEST_SKIP() << "no limit on a process's address space here"
#elif defined(__SANITIZE_ADDRESS__)
#define ZACC_SKIP_UNBOUNDED \
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves"
#else
#define ZACC_SKIP_UNBOUNDED (void)0
#endif

#ifndef _WIN32
// What the tool may take of address space: far less than any of the inputs
// below would need if held whole.
constexpr rlim_t address_space = rlim_t{768} << 20;
#endif

struct limit_case {
  const char *what;
  std::vector<std::string> args;  // after the accounting file's name when it is acct.dat
  int status;
  std::string err;  // the one line on standard error, its start up to "..."
};

void PrintTo(const limit_case &c, std::ostream *os) { *os << c.what; }

class input_limits : public report_tool_test, public ::testing::WithParamInterface<limit_case> {
 protected:
  tool_result bounded_run(const std::vector<std::string> &args) {
#ifndef _WIN32
    const acct_test::resource_limit limit(RLIMIT_AS, address_space);
    EXPECT_TRUE(limit.set());
    return run(args);
#else
    return run(args);
#endif
  }
};

// 40,000 distinct identifiers, one a line.
std::string many_identifiers() {
  std::string many;
  for (int k = 1; k <= 40000; ++k) many += "I" + std::to_string(1000000 + k) + "\n";
  return many;
}

const limit_case limit_cases[] = {
    {"an identifier file without line ends",
     {"acct.dat", "--ids-file", "/dev/zero"},
     1,
     "zacc-report: /dev/zero:1: identifier \"\\x00\\x00"},
    {"a line far longer than an identifier",
     {"acct.dat", "--ids-file", "long.ids"},
     1,
     "zacc-report: long.ids:3: identifier \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx...\" is longer than 8 "
     "characters (the width of --by account)"},
    {"more identifiers than the text reports take",
     {"acct.dat", "--ids-file", "many.ids"},
     1,
     "zacc-report: many.ids:32768: more than 32767 identifiers: one run with text reports reports "
     "at most 32767 (--no-text lifts the limit)"},
    {"a stream of random bytes",
     {"/dev/urandom"},
     2,
     "zacc-report: /dev/urandom: not an accounting file"},
    {"an endless stream of records",
     {"/dev/zero", "--max-input-size", "8M"},
     2,
     "zacc-report: /dev/zero: larger than the input limit of 8388608 bytes held "
     "(--max-input-size changes it)"},
    {"an endless stream under the default limit",
     {"/dev/zero"},
     2,
     "zacc-report: /dev/zero: larger than the input limit of "},
#ifdef ZACC_TEST_COMPRESSION
    {"a compressed file with a frame past the limit",
     {"bomb.zst", "--max-input-size", "16M"},
     2,
     "zacc-report: bomb.zst: a record frame needs more than the input limit of 16777216 bytes "
     "held in memory (--max-input-size changes it)"},
#endif
};

// The inputs the cases name, written only when named.
void write_inputs(const std::vector<std::string> &args, const ::testing::Test &t,
                  const std::function<std::string(const std::string &)> &at) {
  (void)t;
  auto named = [&](const char *name) {
    return std::find(args.begin(), args.end(), name) != args.end();
  };
  if (named("long.ids"))
    write_text(at("long.ids"),
               "A\n# a comment, skipped\n  " + std::string(std::size_t{64} << 20, 'x') + "\n");
  if (named("many.ids")) write_text(at("many.ids"), many_identifiers());
#ifdef ZACC_TEST_COMPRESSION
  if (named("bomb.zst")) {
    const auto packed = platform_test::zstd_of_a_frame_past_any_window();
    write_text(at("bomb.zst"), std::string(packed.begin(), packed.end()));
  }
#endif
}

TEST_P(input_limits, AreRefusedWithOneLineAndNoReport) {
  ZACC_SKIP_UNBOUNDED;
  const limit_case &c = GetParam();
  write_sample();
  write_inputs(c.args, *this, [this](const std::string &name) { return at(name); });
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"-o", "out"});
  const tool_result r = bounded_run(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  EXPECT_EQ(r.err.rfind(c.err, 0), 0u) << r.err;
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_LT(r.err.size(), 300u) << "the input is not echoed";
  EXPECT_FALSE(std::filesystem::exists(at("out"))) << "no report";
}

INSTANTIATE_TEST_SUITE_P(table, input_limits, ::testing::ValuesIn(limit_cases), by_what);

// The identifiers' limit is the text reports': the figures alone take them.
TEST_F(input_limits, TheFiguresAloneTakeAnyNumberOfIdentifiers) {
  ZACC_SKIP_UNBOUNDED;
  write_sample();
  write_text(at("many.ids"), many_identifiers());
  const tool_result figures =
      bounded_run({"acct.dat", "--ids-file", "many.ids", "--no-text", "--json", "out.json", "-q"});
  EXPECT_EQ(figures.status, 0) << figures.err.substr(0, 300);
}

}  // namespace
}  // namespace zacc::testing
