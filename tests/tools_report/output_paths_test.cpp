// Every output option alike: "-" for standard output where one output can
// go there and a usage error where it cannot, missing parent directories
// made, a file where a directory belongs refused before any work, files of
// an earlier run in the directory named, and no directory of the run's
// own left when a signal ends it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#endif

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

struct output_option {
  const char *what;    // the option
  bool directory;      // takes a directory (else a file)
  strings with;        // the rest of a run that writes this output
  const char *inside;  // for a directory, a file the run writes in it
  int dash_status;     // the exit status of the option given "-"
  // For a directory, a run that leaves one more file in it than `with`
  // writes, and that file's name.
  strings fuller;
  const char *stale;
  // Holds a run at its last output: a FIFO named `held` nobody reads.
  strings hold;
  const char *held;
};

const output_option output_options[] = {
    {"-o",
     true,
     {"--reports", "summary"},
     "summary.txt",
     0,
     {},
     "detail.txt",
     {"--csv", "held"},
     "held/identifiers.csv"},
    {"--csv",
     true,
     {},
     "identifiers.csv",
     1,
     {"--csv-runs"},
     "runs.csv",
     {"--html", "held.html"},
     "held.html"},
    {"--json", false, {}, nullptr, 0, {}, nullptr, {"--csv", "held"}, "held/identifiers.csv"},
    {"--html", false, {}, nullptr, 0, {}, nullptr, {"--csv", "held"}, "held/identifiers.csv"},
    {"--summary",
     false,
     {"--reports", "summary"},
     nullptr,
     0,
     {},
     nullptr,
     {"--csv", "held"},
     "held/identifiers.csv"},
};

class output_paths : public report_tool_test, public ::testing::WithParamInterface<output_option> {
 protected:
  void SetUp() override {
    report_tool_test::SetUp();
    write_sample();
  }
  tool_result run_with(const std::string &value, strings more = {}) {
    const output_option &o = GetParam();
    strings args{"acct.dat", o.what, value};
    args.insert(args.end(), o.with.begin(), o.with.end());
    args.insert(args.end(), more.begin(), more.end());
    return run(args);
  }
  // Where the run writes, for the value `value`.
  std::string written(const std::string &value) const {
    return GetParam().directory ? value + "/" + GetParam().inside : value;
  }
};

TEST_P(output_paths, StandardOutputWhereOneOutputCanGoThere) {
  const tool_result r = run_with("-");
  EXPECT_EQ(r.status, GetParam().dash_status) << r.err;
  if (r.status == 0) {
    EXPECT_NE(r.out, "");
  } else {
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot share standard output"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(fs::exists(at("-"))) << "no file or directory named -";
}

TEST_P(output_paths, MissingParentDirectoriesAreMade) {
  const tool_result r = run_with("new/deeper/out");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(at(written("new/deeper/out"))));
}

TEST_P(output_paths, AFileWhereADirectoryBelongsIsAUsageErrorBeforeAnyWork) {
  write_text(at("afile"), "kept\n");
  for (const std::string &value :
       strings{GetParam().directory ? "afile" : "afile/out", "afile/below/out"}) {
    const tool_result r = run_with(value);
    EXPECT_EQ(r.status, 1) << value << ": " << r.err;
    EXPECT_NE(r.err.find("\"afile\" is not a directory"), std::string::npos) << r.err;
    EXPECT_EQ(files_below(dir_), (strings{"acct.dat", "afile"})) << value;
    EXPECT_EQ(read_file(at("afile")), "kept\n");
  }
}

TEST_P(output_paths, AnOptionWhereAPathBelongsIsRefused) {
  const tool_result r = run_with("-o", {"out"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("\"-o\" is written as an option, not a path"), std::string::npos) << r.err;
  EXPECT_EQ(files_below(dir_), strings{"acct.dat"});
}

TEST_P(output_paths, FilesOfAnEarlierRunInTheDirectoryAreNamed) {
  const output_option &o = GetParam();
  if (!o.directory) GTEST_SKIP() << "a file holds one output";
  ASSERT_EQ(run(strings{"acct.dat", o.what, "out"}).status, 0);
  strings fuller{"acct.dat", o.what, "out"};
  fuller.insert(fuller.end(), o.fuller.begin(), o.fuller.end());
  ASSERT_EQ(run(fuller).status, 0);
  // As the tool names it, in the system's own spelling.
  const std::string stale = (fs::path("out") / o.stale).string();
  ASSERT_TRUE(fs::exists(at(stale)));

  const tool_result r = run_with("out");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("warning: " + stale), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("not of this run"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(o.inside), std::string::npos) << "only the stale files: " << r.err;
  EXPECT_TRUE(fs::exists(at(stale))) << "left as it was";

  // A run that writes them all warns of nothing.
  EXPECT_EQ(run(fuller).err, "");
}

#ifndef _WIN32
TEST_P(output_paths, ARunEndedByASignalLeavesNoDirectoryItMade) {
  const output_option &o = GetParam();
  fs::create_directories(fs::path(at(o.held)).parent_path());
  ASSERT_EQ(::mkfifo(at(o.held).c_str(), 0600), 0);
  strings args{"acct.dat", o.what, "new/deeper/out"};
  args.insert(args.end(), o.with.begin(), o.with.end());
  args.insert(args.end(), o.hold.begin(), o.hold.end());
  run_options options;
  options.directory = dir_;
  started_tool child = start_tool(args, options);
  // The run waits for a reader of the FIFO, its directories made.
  const std::string made = at(o.directory ? "new/deeper/out" : "new/deeper");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!fs::exists(made) && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(fs::exists(made));
  ::kill(static_cast<pid_t>(child.process->id()), SIGTERM);
  const tool_result r = finish_tool(child);
  EXPECT_EQ(r.signal, SIGTERM) << r.status << " " << r.err;
  EXPECT_FALSE(fs::exists(at("new"))) << "the directories it made are gone";
}
#endif

INSTANTIATE_TEST_SUITE_P(every_output_option, output_paths, ::testing::ValuesIn(output_options),
                         by_what);

TEST_F(report_tool_test, AnUnknownOptionGetsOneMessageWithOrWithoutQuiet) {
  write_sample();
  for (const strings &args : {strings{"acct.dat", "--sort"}, strings{"acct.dat", "-q", "--sort"},
                              strings{"acct.dat", "--quiet", "--strict", "--sort"}}) {
    const tool_result r = run(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "zacc-report: unknown option \"--sort\" (see zacc-report --help)\n")
        << args.size();
  }
}

}  // namespace
}  // namespace zacc::testing
