// Inputs that are no accounting file (their first frame does not check
// out): every subcommand that reads one says so as zacc-report does, with
// what the file looks like, and writes nothing.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <tuple>
#include <vector>

#include "acct_test_support.h"
#include "common/sample_records.h"

namespace zacc::acct_test {
namespace {

struct foreign_file {
  const char *what;
  std::string name;
  std::string content;
  std::string looks;  // what follows "not an accounting file"
};

void PrintTo(const foreign_file &c, std::ostream *os) { *os << c.what; }

const foreign_file foreign_files[] = {
    {"text", "notes.txt", "Dear operator,\nthe March runs follow.\n", ": it looks like text"},
    {"JSON lines", "runs.jsonl", "{\"index\":0,\"offset\":0,\"layout\":\"full\"}\n",
     ": it looks like JSON lines (make one of them with zacc-acct build runs.jsonl -o "
     "runs.acct)"},
    {"PNG image", "chart.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), ""},
    {"xz stream", "runs.xz",
     std::string("\xfd"
                 "7zXZ\0\0\x04\xe6\xd6\xb4\x46",
                 12),
     ": an unsupported compression (xz)"},
    {"bzip2 stream", "runs.bz2", "BZh91AY&SY\x01\x02\x03", ": an unsupported compression (bzip2)"},
};

class not_accounting
    : public ::testing::TestWithParam<std::tuple<foreign_file, const char *, bool>> {};

TEST_P(not_accounting, IsNamedWithWhatItLooksLikeAndNothingIsWritten) {
  const auto &[c, subcommand, on_stdin] = GetParam();
  scratch_dir dir;
  const std::string path = dir.file(c.name);
  write_bytes(path, std::vector<unsigned char>(c.content.begin(), c.content.end()));
  const run_result r =
      on_stdin ? run_tool(dir, {subcommand, "-"}, path) : run_tool(dir, {subcommand, path});
  std::string looks = c.looks;
  if (!on_stdin) {
    // The suggestion names the file as it was given.
    if (const auto at = looks.find("runs.jsonl -o runs.acct"); at != std::string::npos)
      looks.replace(at, 23, path + " -o " + dir.file("runs.acct"));
  } else if (const auto at = looks.find("runs.jsonl -o runs.acct"); at != std::string::npos) {
    looks.replace(at, 23, "- -o FILE.acct");
  }
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.out, "") << "nothing written";
  EXPECT_EQ(r.err, "zacc-acct: " + (on_stdin ? std::string("standard input") : path) +
                       ": not an accounting file" + looks + "\n");
}

std::string case_name(const ::testing::TestParamInfo<not_accounting::ParamType> &info) {
  std::string name = std::string(std::get<0>(info.param).what) + "_" + std::get<1>(info.param) +
                     (std::get<2>(info.param) ? "_on_standard_input" : "");
  for (char &ch : name)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(table, not_accounting,
                         ::testing::Combine(::testing::ValuesIn(foreign_files),
                                            ::testing::Values("check", "dump", "ids"),
                                            ::testing::Bool()),
                         case_name);

// A first frame cut as a record being written is a live file's start, not
// a foreign file.
TEST(not_accounting, ARecordBeingWrittenFromTheStartIsTheUsualNotice) {
  scratch_dir dir;
  const std::string file = dir.file("live.acct");
  auto bytes = framed({tools::full_record(1, 1, 2024)});
  bytes.resize(700);
  write_bytes(file, bytes);
  const run_result r = run_tool(dir, {"check", file});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("frames: incomplete last record at byte offset 0\n"), std::string::npos)
      << r.out;
}

}  // namespace
}  // namespace zacc::acct_test
