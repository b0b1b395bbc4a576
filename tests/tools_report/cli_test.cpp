// Command lines the tool refuses, and --help / --version.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

// Runs the tool with command lines it must refuse, and with --help and --version, and checks the
// exit status and both output streams. The usage cases look for a part of the message and also
// check that it is one line and that no file appeared; the unknown option cases compare the whole
// message, since the suggested option is the point there. Both write the sample accounting file
// first, so that a refusal comes from the arguments and not from a missing acct.dat.
struct usage_case {
  const char *what;
  std::vector<std::string> args;
  const char *message;  // part of the one-line message
};

// Many rows sit just past a limit: 3 name words where an account has 2, 9 characters where it
// holds 8, 21 where a user name holds 20, 65 threads where 64 are allowed. The files long.ids and
// comments.ids are written by the test below, and their names must match; missing.ids must not be
// created.
const usage_case usage_cases[] = {
    {"no file", {}, "FILE"},
    {"unknown option", {"acct.dat", "--bogus"}, "--bogus"},
    {"unknown kind", {"acct.dat", "--by", "team"}, "unknown identifier kind \"team\""},
    {"kind by number", {"acct.dat", "--by", "2"}, "unknown identifier kind"},
    {"name words past account width", {"acct.dat", "--name-words", "3"}, "0 to 2 for --by account"},
    {"name words past logon width",
     {"acct.dat", "--by", "logon", "--name-words", "7"},
     "0 to 6 for --by logon"},
    {"negative name words", {"acct.dat", "--name-words=-1"}, "--name-words must be"},
    {"name words not a number", {"acct.dat", "--name-words", "two"}, "--name-words"},
    {"day that does not exist",
     {"acct.dat", "--from", "2023-02-29", "--to", "2023-03-01"},
     "--from: bad date \"2023-02-29\""},
    {"month 13", {"acct.dat", "--from", "13/1/2024", "--to", "12/31/2024"}, "--from: bad date"},
    {"two-digit year", {"acct.dat", "--from", "1/5/24", "--to", "12/31/2024"}, "bad date"},
    {"words for a date",
     {"acct.dat", "--from", "2024-01-01", "--to", "tomorrow"},
     "--to: bad date"},
    {"period reversed", {"acct.dat", "--from", "2024-06-01", "--to", "5/31/2024"}, "is after"},
    {"file period without colon", {"acct.dat", "--file-period", "2024-01-01"}, "is not FROM:TO"},
    {"file period bad end",
     {"acct.dat", "--file-period", "2024-01-01:2024-02-30"},
     "--file-period: bad date"},
    {"file period reversed",
     {"acct.dat", "--file-period", "2024-01-01:2023-12-31"},
     "ends before it starts"},
    {"account too long",
     {"acct.dat", "--id", "ABCDEFGHI"},
     "\"ABCDEFGHI\" is longer than 8 characters (the width of --by account)"},
    {"user name too long",
     {"acct.dat", "--by", "user", "--id", "ABCDEFGHIJKLMNOPQRSTU"},
     "longer than 20 characters"},
    {"file identifier too long", {"acct.dat", "--ids-file", "long.ids"}, "long.ids:3: identifier"},
    {"ids file without identifiers",
     {"acct.dat", "--ids-file", "comments.ids"},
     "comments.ids: no identifiers"},
    {"ids file missing",
     {"acct.dat", "--ids-file", "missing.ids"},
     "missing.ids: No such file or directory"},
    {"negative page length", {"acct.dat", "--page-length=-5"}, "--page-length must be 0 or more"},
    {"page length not a number", {"acct.dat", "--page-length", "many"}, "--page-length"},
    {"unknown engine", {"acct.dat", "--engine", "fast"}, "--engine must be batch or sequential"},
    {"no threads", {"acct.dat", "--jobs", "0"}, "--jobs must be 1 to 64"},
    {"more threads than lanes", {"acct.dat", "-j", "65"}, "--jobs must be 1 to 64"},
    {"empty output path", {"acct.dat", "--summary", ""}, "--summary: empty path"},
};

class usage_errors : public report_tool_test, public ::testing::WithParamInterface<usage_case> {};

TEST_P(usage_errors, RefusedWithOneLineAndNothingWritten) {
  const usage_case &c = GetParam();
  write_sample();
  write_text(at("long.ids"), "A\n# comment\nTOOLONGID\n");
  write_text(at("comments.ids"), "# only\n\n   \n#comments\n");
  // The list is taken after the input files are written, so any difference later comes from the
  // tool.
  const auto before = files_below(dir_);

  const tool_result r = run(c.args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.err.rfind("zacc-report: ", 0), 0u) << r.err;
  // The first newline must be the last character. An empty message would also pass, as both sides
  // would then be npos; the prefix test above rules that out.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(files_below(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(table, usage_errors, ::testing::ValuesIn(usage_cases), by_what);

// Here expected_err is the complete standard error text with its newline, so a change to the
// wording of the message means changing each row.
struct unknown_option_case {
  const char *what;
  std::vector<std::string> args;
  const char *expected_err;
};

// The rows fix when a suggestion is made: for a slip in letters, case or dashes, but not for -V or
// for a word unlike any option. A value attached with = is left out of the message. --engin gets
// no suggestion even though --engine exists, because that option is kept out of the help.
const unknown_option_case unknown_option_cases[] = {
    {"a letter too many",
     {"acct.dat", "--bye", "account"},
     "zacc-report: unknown option \"--bye\"; the most similar option is \"--by\" (see "
     "zacc-report --help)\n"},
    {"before the file",
     {"--verison", "acct.dat"},
     "zacc-report: unknown option \"--verison\"; the most similar option is \"--version\" (see "
     "zacc-report --help)\n"},
    {"other case",
     {"acct.dat", "--Quiet"},
     "zacc-report: unknown option \"--Quiet\"; the most "
     "similar option is \"--quiet\" (see zacc-report "
     "--help)\n"},
    {"one dash for two",
     {"acct.dat", "-from", "2024-01-01"},
     "zacc-report: unknown option \"-from\"; the most similar option is \"--from\" (see "
     "zacc-report --help)\n"},
    {"with its value attached",
     {"acct.dat", "--dryrun=yes"},
     "zacc-report: unknown option \"--dryrun\"; the most similar option is \"--dry-run\" (see "
     "zacc-report --help)\n"},
    {"version letter without a file",
     {"-V"},
     "zacc-report: unknown option \"-V\" (see zacc-report --help)\n"},
    {"version letter after the file",
     {"acct.dat", "-V"},
     "zacc-report: unknown option \"-V\" (see zacc-report --help)\n"},
    {"nothing like it",
     {"acct.dat", "--colour"},
     "zacc-report: unknown option \"--colour\" (see zacc-report --help)\n"},
    {"a hidden option is not offered",
     {"acct.dat", "--engin", "batch"},
     "zacc-report: unknown option \"--engin\" (see zacc-report --help)\n"},
    {"after a value that looks like nothing known",
     {"acct.dat", "--site-id", "X", "--sit-id", "Y"},
     "zacc-report: unknown option \"--sit-id\"; the most similar option is \"--site-id\" (see "
     "zacc-report --help)\n"},
};

class unknown_option : public report_tool_test,
                       public ::testing::WithParamInterface<unknown_option_case> {};

TEST_P(unknown_option, IsNamedWithTheMostSimilarAndTheHelp) {
  const unknown_option_case &c = GetParam();
  write_sample();
  const tool_result r = run(c.args);
  // The row with only -V has no file either, and its expected text shows that the unknown option
  // is what gets reported.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, c.expected_err);
}

INSTANTIATE_TEST_SUITE_P(table, unknown_option, ::testing::ValuesIn(unknown_option_cases), by_what);

class help_and_version : public report_tool_test {};

TEST_F(help_and_version, HelpSaysOneNamePerIdAndHidesTheEngine) {
  const tool_result r = run({"--help"});
  EXPECT_NE(r.out.find("--id NAME "), std::string::npos) << r.out;
  // The search above would also match "--id NAME ...", as that text begins the same way, so the
  // repeated form has to be ruled out separately.
  EXPECT_EQ(r.out.find("--id NAME ..."), std::string::npos) << "one name per --id";
  EXPECT_NE(r.out.find("repeat --id"), std::string::npos);
  EXPECT_EQ(r.out.find("--engine"), std::string::npos) << "a testing reference";
  for (const char *option : {"--month", "--year", "--last-month", "--this-month", "ZACC_TODAY",
                             "now-Ndays", "M/D/YYYY", "YYYYMMDD"})
    EXPECT_NE(r.out.find(option), std::string::npos) << option;
  write_sample();
  // The count is that of the sample: A, B, C and the blank account. It shows that the option is
  // accepted and the call still planned, though the help does not list it.
  EXPECT_EQ(planned_call({"acct.dat", "--engine", "sequential"})["id_count"], 4)
      << "the hidden engine option still works";
}

TEST_F(help_and_version, HelpGoesToStandardOutputWithTheExitStatuses) {
  const tool_result r = run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  EXPECT_NE(r.out.find("Usage:"), std::string::npos);
  // The two blanks after each number are part of the text searched for, so the layout of the
  // status table is fixed along with its wording.
  for (const char *line : {"0  reports written", "1  usage error", "2  accounting file missing",
                           "3  a report could not be written"})
    EXPECT_NE(r.out.find(line), std::string::npos) << line;
  // No sample is written in this test, so the directory must be empty: help needs no accounting
  // file and leaves none behind.
  EXPECT_EQ(files_below(dir_), std::vector<std::string>{});
}

TEST_F(help_and_version, VersionGoesToStandardOutput) {
  const tool_result r = run({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  // Only the program name and the final newline are fixed, so a new version number needs no change
  // here.
  EXPECT_EQ(r.out.rfind("zacc-report ", 0), 0u) << r.out;
  EXPECT_EQ(r.out.back(), '\n');
}

}  // namespace
}  // namespace zacc::testing
