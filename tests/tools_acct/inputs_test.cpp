// What check, dump and ids read: what zacc-report reads, through the same
// input layer. Several files read as one, standard input among them, gzip
// and zstd files: each gives the output of one plain file holding the same
// records.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "acct_test_support.h"
#include "common/sample_records.h"
#include "platform/compress.h"

namespace zacc::acct_test {
namespace {

using bytes = std::vector<unsigned char>;
using strings = std::vector<std::string>;

bytes month(std::int64_t m) {
  std::vector<tools::record_builder> runs;
  for (std::int64_t day = 1; day <= 6; ++day)
    runs.push_back(
        tools::full_record(m, day, 2024).text(format::f_account_no, day % 2 == 0 ? "EVEN" : "ODD"));
  runs.push_back(tools::short_record("S"));
  return framed(runs);
}

bytes joined(const std::vector<bytes> &parts) {
  bytes all;
  for (const bytes &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

struct input_case {
  const char *what;
  bool compressed;
  // Writes the files of the three months into `dir`: the arguments and the
  // file standard input reads ("" for none).
  std::function<std::pair<strings, std::string>(const scratch_dir &, const std::vector<bytes> &)>
      give;
};

void PrintTo(const input_case &c, std::ostream *os) { *os << c.what; }

#ifdef ZACC_TEST_COMPRESSION
bytes gzipped(const bytes &b) { return platform_test::gzip(b); }
bytes zstded(const bytes &b) { return platform_test::zstd(b); }
#else
bytes gzipped(const bytes &) { return {}; }
bytes zstded(const bytes &) { return {}; }
#endif

const input_case input_cases[] = {
    {"three files", false,
     [](const scratch_dir &d, const std::vector<bytes> &m) {
       strings files;
       for (const char *name : {"jan.acct", "feb.acct", "mar.acct"}) {
         write_bytes(d.file(name), m[files.size()]);
         files.push_back(d.file(name));
       }
       return std::pair{files, std::string()};
     }},
    {"standard input between files", false,
     [](const scratch_dir &d, const std::vector<bytes> &m) {
       write_bytes(d.file("jan.acct"), m[0]);
       write_bytes(d.file("feb.acct"), m[1]);
       write_bytes(d.file("mar.acct"), m[2]);
       return std::pair{strings{d.file("jan.acct"), "-", d.file("mar.acct")}, d.file("feb.acct")};
     }},
    {"gzip, zstd and plain", true,
     [](const scratch_dir &d, const std::vector<bytes> &m) {
       write_bytes(d.file("jan.gz"), gzipped(m[0]));
       write_bytes(d.file("feb.acct"), zstded(m[1]));  // told by its bytes, not its name
       write_bytes(d.file("mar.acct"), m[2]);
       return std::pair{strings{d.file("jan.gz"), d.file("feb.acct"), d.file("mar.acct")},
                        std::string()};
     }},
    {"zstd on standard input", true,
     [](const scratch_dir &d, const std::vector<bytes> &m) {
       write_bytes(d.file("all.zst"), zstded(joined(m)));
       return std::pair{strings{"-"}, d.file("all.zst")};
     }},
};

class acct_inputs : public ::testing::TestWithParam<std::tuple<input_case, const char *>> {};

TEST_P(acct_inputs, GiveTheOutputOfOnePlainFile) {
  const auto &[c, subcommand] = GetParam();
#ifndef ZACC_TEST_COMPRESSION
  if (c.compressed) GTEST_SKIP() << "this build reads no compressed files";
#endif
  scratch_dir dir;
  const std::vector<bytes> months{month(1), month(2), month(3)};
  write_bytes(dir.file("plain.acct"), joined(months));
  const run_result expected = run_tool(dir, {subcommand, dir.file("plain.acct")});
  ASSERT_EQ(expected.status, 0) << expected.err;
  const auto [files, stdin_file] = c.give(dir, months);
  strings args{subcommand};
  args.insert(args.end(), files.begin(), files.end());
  const run_result r = run_tool(dir, args, stdin_file);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, expected.out);
}

std::string case_name(const ::testing::TestParamInfo<acct_inputs::ParamType> &info) {
  std::string name = std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param);
  for (char &ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(table, acct_inputs,
                         ::testing::Combine(::testing::ValuesIn(input_cases),
                                            ::testing::Values("check", "dump", "ids")),
                         case_name);

// Damage in a later file names that file and the offset in it.
TEST(AcctInputs, DamageInALaterFileNamesThatFile) {
  scratch_dir dir;
  write_bytes(dir.file("jan.acct"), month(1));
  bytes feb = month(2);
  append_marker(feb, 8);  // a frame whose markers disagree, then a sound one
  feb.insert(feb.end(), 8, 0);
  append_marker(feb, 9);
  const bytes after = month(3);
  feb.insert(feb.end(), after.begin(), after.end());
  write_bytes(dir.file("feb.acct"), feb);
  const run_result r = run_tool(dir, {"check", dir.file("jan.acct"), dir.file("feb.acct")});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zacc-acct: " + dir.file("feb.acct") + ": damaged record frame at byte offset " +
                       std::to_string(month(2).size()) + ": head and tail markers disagree\n");
  EXPECT_NE(r.out.find("records: 14\n"), std::string::npos) << r.out;
}

TEST(AcctInputs, AFileNamedTwiceIsRefused) {
  scratch_dir dir;
  write_bytes(dir.file("jan.acct"), month(1));
  const run_result r =
      run_tool(dir, {"dump", dir.file("jan.acct"), dir.path().string() + "/./jan.acct"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("named twice"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace zacc::acct_test
