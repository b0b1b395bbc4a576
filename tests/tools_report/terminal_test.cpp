// Behaviour that depends on the process's surroundings: the live progress
// line on a terminal, and the end of a run whose accounting file is cut
// short under it.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

struct terminal_case {
  const char *what;
  const char *term;  // nullptr: unset
  bool quiet;
  bool line_expected;
};

const terminal_case terminal_cases[] = {
    {"capable terminal", "xterm", false, true},
    {"dumb terminal", "dumb", false, false},
    {"quiet", "xterm", true, false},
    {"no TERM", nullptr, false, false},
};

class progress_on_terminal : public report_tool_test,
                             public ::testing::WithParamInterface<terminal_case> {};

TEST_P(progress_on_terminal, ShownOnlyOnACapableTerminalUnlessQuiet) {
  const terminal_case &c = GetParam();
  if (!test_support::has_terminals())
    GTEST_SKIP() << "no pseudo-terminal here that passes the tool's bytes on unchanged";
  write_sample();
  run_options o;
  o.stderr_on_terminal = true;
  if (c.term) o.env.emplace_back("TERM", c.term);
  std::vector<std::string> args{"acct.dat"};
  if (c.quiet) args.push_back("--quiet");
  const tool_result r = run(args, o);
  EXPECT_EQ(r.status, 0) << r.err;
  if (c.line_expected) {
    EXPECT_NE(r.err.find("\rzacc-report: identifier 1 of 4, "), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("\r\033[K")) << "the line is cleared at the end";
  } else {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(table, progress_on_terminal, ::testing::ValuesIn(terminal_cases), by_what);

class accounting_file_changes : public report_tool_test {};

TEST_F(accounting_file_changes, ABusErrorEndsTheRunWithItsOwnMessage) {
#ifdef _WIN32
  GTEST_SKIP() << "files cannot be cut short while mapped here, and the in-page error that "
                  "stands for a bus error cannot be caused from outside the process";
#else
  // A pipe holds the tool inside its read of the accounting file until we
  // let go, so the signal arrives while the file is being read.
  ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
  run_options o;
  o.directory = dir_;
  started_tool child = start_tool({"pipe"}, o);
  const int writer = open(at("pipe").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(kill(static_cast<pid_t>(child.process->id()), SIGBUS), 0);
  const tool_result r = finish_tool(child);
  close(writer);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zacc-report: pipe: accounting file changed while being read\n");
  EXPECT_EQ(files_below(dir_), std::vector<std::string>{"pipe"});
#endif
}

}  // namespace
}  // namespace zacc::testing
