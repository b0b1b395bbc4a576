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

#include <cstdio>
#include <ostream>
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

void PrintTo(const terminal_case &c, std::ostream *os) { *os << c.what; }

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
    EXPECT_NE(r.err.find("\rzacc-report: identifier 4 of 4, "), std::string::npos) << r.err;
    EXPECT_TRUE(r.err.ends_with("\r\033[K")) << "the line is cleared at the end";
  } else {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(table, progress_on_terminal, ::testing::ValuesIn(terminal_cases), by_what);

struct live_line_case {
  const char *what;
  const char *engine;
  int identifiers;
};

const live_line_case live_line_cases[] = {
    {"batch engine, five identifiers", "batch", 5},
    {"sequential passes, five identifiers", "sequential", 5},
    {"batch engine, past 999 identifiers", "batch", 1003},
    {"sequential passes, past 999 identifiers", "sequential", 1003},
};

void PrintTo(const live_line_case &c, std::ostream *os) { *os << c.what; }

class live_line : public report_tool_test, public ::testing::WithParamInterface<live_line_case> {};

// Every state drawn, in order; the line is redrawn at most every 100 ms, but
// always shows the call's first state and, before it is cleared, its last.
struct drawn_state {
  bool collecting;
  long long position, count, records;
};

std::vector<drawn_state> drawn_states(const std::string &err) {
  std::vector<drawn_state> states;
  std::size_t at = 0;
  while ((at = err.find('\r', at)) != std::string::npos) {
    const std::size_t end = err.find("\033[K", at);
    if (end == std::string::npos) break;
    const std::string line = err.substr(at + 1, end - at - 1);
    at = end;
    if (line.empty()) continue;  // the clearing at the end
    drawn_state d{};
    if (std::sscanf(line.c_str(), "zacc-report: identifier %lld of %lld, %lld records read",
                    &d.position, &d.count, &d.records) == 3) {
      states.push_back(d);
    } else if (std::sscanf(line.c_str(),
                           "zacc-report: collecting the records of %lld identifiers, %lld "
                           "records read",
                           &d.count, &d.records) == 2) {
      d.collecting = true;
      states.push_back(d);
    } else {
      ADD_FAILURE() << "not a progress line: " << line;
    }
  }
  return states;
}

TEST_P(live_line, CountsIdentifiersAndRecordsThroughEitherEngine) {
  const live_line_case &c = GetParam();
  if (!test_support::has_terminals())
    GTEST_SKIP() << "no pseudo-terminal here that passes the tool's bytes on unchanged";
  // One record per account, two for the last: the batch engine's pass for
  // it visits 2, a sequential pass reads every record.
  std::vector<tools::record_builder> records;
  char account[16];
  for (int i = 0; i < c.identifiers; ++i) {
    std::snprintf(account, sizeof account, "A%04d", i);
    records.push_back(account_run(account, 3, 5, 2024));
  }
  records.push_back(account_run(account, 3, 6, 2024));
  write_accounting("acct.dat", records);
  const auto total = static_cast<long long>(records.size());

  run_options o;
  o.stderr_on_terminal = true;
  o.env.emplace_back("TERM", "xterm");
  const tool_result r = run({"acct.dat", "--engine", c.engine}, o);
  ASSERT_EQ(r.status, 0) << r.err;
  // Past 999 the listings' position column prints asterisks (two listings,
  // a line each), which is said after the progress line is gone.
  const std::size_t cleared = r.err.rfind("\r\033[K");
  ASSERT_NE(cleared, std::string::npos) << r.err;
  const std::string after = r.err.substr(cleared + 4);
  const int starred = c.identifiers > 999 ? 2 * (c.identifiers - 999) : 0;
  if (starred == 0) {
    EXPECT_EQ(after, "") << "the line is cleared at the end";
  } else {
    EXPECT_TRUE(after.starts_with("zacc-report: " + std::to_string(starred) + " figures too wide"))
        << "the line is cleared before the asterisks are told: " << after;
  }

  const bool batch = std::string(c.engine) == "batch";
  const std::vector<drawn_state> states = drawn_states(r.err.substr(0, cleared + 4));
  ASSERT_GE(states.size(), 2u) << r.err;
  const drawn_state &first = states.front(), &last = states.back();
  EXPECT_EQ(first.collecting, batch) << "the batch engine starts with its collecting pass";
  EXPECT_EQ(first.position, batch ? 0 : 1);
  EXPECT_EQ(first.records, 0);
  EXPECT_FALSE(last.collecting);
  EXPECT_EQ(last.position, c.identifiers);
  EXPECT_EQ(last.records, batch ? 2 : total);
  long long position = 0;
  for (const drawn_state &d : states) {
    EXPECT_EQ(d.count, c.identifiers);
    EXPECT_GE(d.position, position) << "identifiers come in list order";
    EXPECT_LE(d.position, c.identifiers);
    EXPECT_LE(d.records, total);
    if (batch && !d.collecting) {
      EXPECT_LE(d.records, 2) << "an identifier's own records";
    }
    position = d.position;
  }
}

INSTANTIATE_TEST_SUITE_P(table, live_line, ::testing::ValuesIn(live_line_cases), by_what);

class report_on_terminal : public report_tool_test {};

TEST_F(report_on_terminal, ShowsControlBytesOfIdentifiersEscapedWhereFilesGetThemExactly) {
  if (!test_support::has_terminals())
    GTEST_SKIP() << "no pseudo-terminal here that passes the tool's bytes on unchanged";
  write_accounting("acct.dat",
                   {account_run("A\x1b[2J", 3, 5, 2024), account_run("B\x07", 4, 6, 2024)});
  run_options o;
  o.stdout_on_terminal = true;
  const tool_result shown = run({"acct.dat", "--summary", "-"}, o);
  EXPECT_EQ(shown.status, 0) << shown.err;
  EXPECT_NE(shown.out.find("A\\x1b[2J"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("B\\x07"), std::string::npos) << shown.out;
  EXPECT_EQ(shown.out.find_first_of("\x1b\x07"), std::string::npos);

  const tool_result piped = run({"acct.dat", "--summary", "-"});
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_NE(piped.out.find("A\x1b[2J"), std::string::npos);
  EXPECT_EQ(piped.out, read_file((run({"acct.dat", "-o", "files"}), at("files/summary.txt"))));
}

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
