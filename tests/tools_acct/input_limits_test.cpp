// The input layer's limits as check, dump and ids meet them, under a limit
// on the tool's address space: a stream of random bytes is refused at its
// first frame, an endless stream of records and a compressed file with a
// frame that needs more than the input limit are read as far as the limit
// and refused with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acct_test_support.h"
#include "platform/compress.h"
#include "resource_limit.h"

namespace zacc::acct_test {
namespace {

struct limit_case {
  const char *what;
  std::vector<std::string> args;
  std::string out_start;  // of standard output
  std::string err;        // the one line on standard error
};

void PrintTo(const limit_case &c, std::ostream *os) { *os << c.what; }

const limit_case limit_cases[] = {
    {"a stream of random bytes",
     {"check", "/dev/urandom"},
     "",
     "zacc-acct: /dev/urandom: not an accounting file\n"},
    {"an endless stream of records",
     {"check", "/dev/zero", "--max-input-size", "4M"},
     "records: 524288\n",
     "zacc-acct: /dev/zero: larger than the input limit of 4194304 bytes held "
     "(--max-input-size changes it)\n"},
#ifdef ZACC_TEST_COMPRESSION
    {"a compressed file with a frame past the limit",
     {"ids", "@DIR/bomb.zst", "--max-input-size", "16M"},
     "",
     "zacc-acct: @DIR/bomb.zst: a record frame needs more than the input limit of 16777216 "
     "bytes held in memory (--max-input-size changes it)\n"},
#endif
};

class acct_input_limits : public ::testing::TestWithParam<limit_case> {};

TEST_P(acct_input_limits, AreRefusedWithTheLimit) {
#if defined(_WIN32)
  GTEST_SKIP() << "no limit on a process's address space here";
#elif defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit leaves";
#else
  const limit_case &c = GetParam();
  scratch_dir dir;
  auto expand = [&](std::string s) {
    for (std::size_t at; (at = s.find("@DIR")) != std::string::npos;)
      s.replace(at, 4, dir.path().string());
    return s;
  };
#ifdef ZACC_TEST_COMPRESSION
  write_bytes(dir.file("bomb.zst"), platform_test::zstd_of_a_frame_past_any_window());
#endif
  std::vector<std::string> args;
  for (const std::string &a : c.args) args.push_back(expand(a));
  run_result r;
  {
    const resource_limit limit(RLIMIT_AS, rlim_t{768} << 20);
    ASSERT_TRUE(limit.set());
    r = run_tool(dir, args);
  }
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out.rfind(c.out_start, 0), 0u) << r.out;
  EXPECT_EQ(r.err, expand(c.err));
#endif
}

INSTANTIATE_TEST_SUITE_P(table, acct_input_limits, ::testing::ValuesIn(limit_cases),
                         [](const auto &info) {
                           std::string name = info.param.what;
                           for (char &ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace zacc::acct_test
