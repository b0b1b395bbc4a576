// --reports: the reports asked for are written exactly as in a full run;
// the others are neither written nor made. A failed run leaves no
// directory of its own behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "report_fixture.h"
#include "tool_runner.h"

namespace zacc::testing {
namespace {

using strings = std::vector<std::string>;

class reports_option : public report_tool_test {};

// The full run comes first, as the reference for every subset. Both engines are held to those same
// bytes, so they must also agree with each other. They share one output directory per list, the
// second run writing over the files of the first.
TEST_F(reports_option, WritesTheSubsetAsTheFullRunWritesIt) {
  write_sample();
  ASSERT_EQ(run({"acct.dat", "-o", "all"}).status, 0);
  const struct {
    const char *list;
    // In sorted order, as files_below() returns them, not in the order of the list:
    // "summary,detail,progress,diagnostic" gives detail.txt first.
    strings files;
  } cases[] = {
      {"summary", {"summary.txt"}},
      {"detail,progress", {"detail.txt", "progress.txt"}},
      {"diagnostic,summary", {"diagnostic.txt", "summary.txt"}},
      {"summary,detail,progress,diagnostic",
       {"detail.txt", "diagnostic.txt", "progress.txt", "summary.txt"}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.list);
    const std::string out = std::string("sub-") + c.list;
    for (const char *engine : {"batch", "sequential"}) {
      const tool_result r = run({"acct.dat", "--reports", c.list, "-o", out, "--engine", engine});
      ASSERT_EQ(r.status, 0) << r.err;
      strings found;
      for (const std::string &f : files_below(at(out))) found.push_back(f);
      EXPECT_EQ(found, c.files);
      for (const std::string &f : c.files)
        EXPECT_EQ(read_file(at(out + "/" + f)), read_file(at("all/" + f))) << f << " " << engine;
    }
  }
}

// Compares the entire error text, final newline included, so any change of wording in the tool has
// to be made here too. A near miss such as "sumary" gets a suggestion; an empty name gets only the
// list of reports.
TEST_F(reports_option, RefusesUnknownNamesAndPathsOfReportsLeftOut) {
  write_sample();
  const struct {
    strings args;
    const char *message;
  } cases[] = {
      {{"--reports", "sumary"},
       "zacc-report: --reports: unknown report \"sumary\"; the most similar report is "
       "\"summary\" (one or more of summary,detail,progress,diagnostic)\n"},
      {{"--reports", ""},
       "zacc-report: --reports: unknown report \"\" (one or more of "
       "summary,detail,progress,diagnostic)\n"},
      {{"--reports", "summary", "--detail", "d.txt"},
       "zacc-report: --detail is given, but --reports leaves the detail report out\n"},
  };
  for (const auto &c : cases) {
    strings args{"acct.dat"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const tool_result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, c.message);
    EXPECT_EQ(files_below(dir_), strings{"acct.dat"}) << "nothing written";
  }
}

TEST_F(reports_option, FailedRunLeavesNoDirectoryItMade) {
  write_sample();
  // The summary cannot be written: its path is a directory.
  std::filesystem::create_directory(at("taken"));
  const tool_result r = run({"acct.dat", "-o", "new/reports", "--summary", "taken"});
  // Status 3 marks a failure to write, apart from the 1 of a usage error.
  EXPECT_EQ(r.status, 3) << r.err;
  // Both new and new/reports must be gone, while taken, which was there before the run, stays. The
  // extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(files_below(dir_), (strings{"acct.dat", "taken/"}));
}

}  // namespace
}  // namespace zacc::testing
