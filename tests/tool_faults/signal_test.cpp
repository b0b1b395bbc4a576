// Signals at any moment of a run on a large generated file. The moments are
// held still with named pipes: the accounting file a FIFO fed half way
// (before any output), the detail report a FIFO read part way (mid-run,
// the other reports' temporary files in place), the detail on standard
// output, a FIFO read part way (the commit: the summary renamed into
// place, the detail being copied out). For SIGINT, SIGTERM, SIGHUP and
// SIGPIPE at each: the run ends by that signal (a shell shows 128 + its
// number) and says nothing, every report is the old one or the complete
// new one, and no temporary file is left in the report directory or the
// temporary directory. A reader that closes its end early (`| head -1`)
// ends the run by SIGPIPE without a word; where SIGPIPE is ignored the
// run exits 3 with one line. And signals at random moments of whole runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "tool_faults/fault_support.h"
#include "tools_report/tool_runner.h"

namespace zacc::testing {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

#ifndef _WIN32
using fault_test::fifo_feeder;

const strings report_names{"detail.txt", "diagnostic.txt", "progress.txt", "summary.txt"};

// Reads a FIFO once a writer opens it: `want` bytes, then nothing more
// until closed (the writer blocks), or closed at once after them.
class fifo_reader {
 public:
  fifo_reader(const std::string &path, std::uint64_t want, bool close_after)
      : path_(path), want_(want), close_after_(close_after) {
    if (::mkfifo(path.c_str(), 0600) != 0) return;
    made_ = true;
    thread_ = std::thread([this] { read_part(); });
  }
  ~fifo_reader() { close(); }
  fifo_reader(const fifo_reader &) = delete;
  fifo_reader &operator=(const fifo_reader &) = delete;

  bool made() const { return made_; }
  // Waits until the wanted bytes have come (false after `limit`).
  bool wait_read(std::chrono::seconds limit) const {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done_ && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done_;
  }
  const std::string &text() const { return text_; }
  // Lets the writer go: closes the reading end.
  void close() {
    closing_ = true;
    if (!thread_.joinable()) return;
    // Unblocks an open that still waits for its writer.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
    thread_.join();
    if (fd >= 0) ::close(fd);
  }

 private:
  void read_part() {
    const int fd = ::open(path_.c_str(), O_RDONLY);
    if (fd < 0) return;
    char buffer[1 << 14];
    while (text_.size() < want_ && !closing_) {
      const ssize_t n =
          ::read(fd, buffer, std::min<std::uint64_t>(sizeof buffer, want_ - text_.size()));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text_.append(buffer, static_cast<std::size_t>(n));
    }
    done_ = true;
    if (!close_after_)
      while (!closing_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ::close(fd);
  }

  std::string path_;
  std::uint64_t want_;
  bool close_after_;
  bool made_ = false;
  std::string text_;
  std::atomic<bool> done_{false};
  std::atomic<bool> closing_{false};
  std::thread thread_;
};

enum class moment {
  reading_input,  // the accounting file half read: nothing written yet
  mid_run,        // the detail written part way, the other reports' temporaries there
  committing,     // the summary renamed into place, the detail being copied out
};

enum class ending {
  sent,           // the signal is sent with kill
  reader_closes,  // the reader closes its end: SIGPIPE from the system
  pipe_ignored,   // the same with SIGPIPE ignored from the start: a write error
};

struct signal_case {
  const char *what;
  moment when;
  int signal;  // sent, or the one expected
  ending how = ending::sent;
};

const signal_case signal_cases[] = {
    {"SIGINT reading input", moment::reading_input, SIGINT},
    {"SIGTERM reading input", moment::reading_input, SIGTERM},
    {"SIGHUP reading input", moment::reading_input, SIGHUP},
    {"SIGPIPE reading input", moment::reading_input, SIGPIPE},
    {"SIGINT mid run", moment::mid_run, SIGINT},
    {"SIGTERM mid run", moment::mid_run, SIGTERM},
    {"SIGHUP mid run", moment::mid_run, SIGHUP},
    {"SIGPIPE mid run", moment::mid_run, SIGPIPE},
    {"SIGINT committing", moment::committing, SIGINT},
    {"SIGTERM committing", moment::committing, SIGTERM},
    {"SIGHUP committing", moment::committing, SIGHUP},
    {"SIGPIPE committing", moment::committing, SIGPIPE},
    {"detail reader closes mid run", moment::mid_run, SIGPIPE, ending::reader_closes},
    {"standard output reader closes", moment::committing, SIGPIPE, ending::reader_closes},
    {"detail reader closes mid run SIGPIPE ignored", moment::mid_run, 0, ending::pipe_ignored},
    {"standard output reader closes SIGPIPE ignored", moment::committing, 0, ending::pipe_ignored},
};

void PrintTo(const signal_case &c, std::ostream *os) { *os << c.what; }

std::string name_of(const ::testing::TestParamInfo<signal_case> &info) {
  std::string name;
  for (const char *p = info.param.what; *p; ++p)
    name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return name;
}

// The large file and the reports it gives, made once for the whole table.
struct large_run {
  ~large_run() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
  std::string dir;
  std::string accounting;                    // its bytes
  std::map<std::string, std::string> fresh;  // report name -> the complete new report
};

const large_run &large() {
  static const large_run run = [] {
    large_run r;
    r.dir = make_temp_directory();
    test_support::child_setup g;
    g.program = ZACC_ACCT_TOOL;
    g.args = {"generate", "--records",         "20000", "--ids", "100", "--seed", "3",
              "-o",       r.dir + "/large.dat"};
    g.stdout_path = r.dir + "/g.out";
    g.stderr_path = r.dir + "/g.err";
    if (test_support::child_process(g).wait().status != 0) return r;
    r.accounting = read_file(r.dir + "/large.dat");
    run_options o;
    o.directory = r.dir;
    const tool_result t = run_tool({"large.dat", "-o", "fresh", "--quiet"}, o);
    if (t.status != 0) return r;
    for (const std::string &name : report_names)
      r.fresh[name] = read_file(r.dir + "/fresh/" + name);
    return r;
  }();
  return run;
}

class signals : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_directory();
    fs::create_directory(at("tmp"));
    if (large().fresh.size() != report_names.size()) FAIL() << "no large file or no reports of it";
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string at(const std::string &name) const { return dir_ + "/" + name; }

  // Old reports in report/, as an earlier run left them.
  void old_reports() const {
    fs::create_directory(at("report"));
    for (const std::string &name : report_names) write_text(at("report/" + name), "old " + name);
  }
  // Each report is the old one or the complete new one; nothing else is
  // in report/ (no temporary file), and the temporary directory is empty.
  // Returns the names that are new.
  strings check_reports() const {
    strings fresh;
    strings expected;
    for (const std::string &name : report_names) {
      const std::string path = at("report/" + name);
      if (!fs::exists(path)) continue;
      expected.push_back(name);
      const std::string text = read_file(path);
      if (text == large().fresh.at(name)) {
        fresh.push_back(name);
      } else {
        EXPECT_EQ(text, "old " + name) << name << " is neither the old report nor the new one";
      }
    }
    EXPECT_EQ(files_below(at("report")), expected) << "no temporary file beside the reports";
    EXPECT_EQ(files_below(at("tmp")), strings{}) << "no temporary file for standard output";
    return fresh;
  }

  test_support::child_setup report_setup(strings args) const {
    test_support::child_setup s;
    s.program = ZACC_REPORT_TOOL;
    s.args = std::move(args);
    s.directory = dir_;
    s.unset = {"ZACC_SITE_ID", "ZACC_TODAY", "TERM"};
    s.env = {{"TMPDIR", at("tmp")}};
    s.stdout_path = at("tool.out");
    s.stderr_path = at("tool.err");
    return s;
  }

  std::string dir_;
};

class signal_table : public signals, public ::testing::WithParamInterface<signal_case> {};

TEST_P(signal_table, EndsByTheSignalLeavingOldOrCompleteReportsAndNoTemporary) {
  const signal_case &c = GetParam();
  old_reports();
  write_text(at("large.dat"), large().accounting);

  std::unique_ptr<fifo_feeder> feeder;
  std::unique_ptr<fifo_reader> reader;
  strings args{"large.dat", "-o", "report", "--quiet"};
  test_support::child_setup setup;
  // Enough that the reader lets part of the detail through, far from all.
  constexpr std::uint64_t part = 256 << 10;
  const bool close_after = c.how != ending::sent;
  switch (c.when) {
    case moment::reading_input:
      fs::remove(at("large.dat"));
      feeder = std::make_unique<fifo_feeder>(at("large.dat"), large().accounting,
                                             large().accounting.size() / 2);
      ASSERT_TRUE(feeder->made());
      setup = report_setup(args);
      break;
    case moment::mid_run:
      reader = std::make_unique<fifo_reader>(at("detail.fifo"), part, close_after);
      ASSERT_TRUE(reader->made());
      args.insert(args.end(), {"--detail", "detail.fifo"});
      setup = report_setup(args);
      break;
    case moment::committing:
      reader = std::make_unique<fifo_reader>(at("stdout.fifo"), part, close_after);
      ASSERT_TRUE(reader->made());
      args.insert(args.end(), {"--detail", "-"});
      setup = report_setup(args);
      setup.stdout_path = at("stdout.fifo");
      break;
  }

  std::unique_ptr<test_support::child_process> child;
  if (c.how == ending::pipe_ignored) {
    // Ignored in the test only while the child is made: it inherits that.
    void (*old)(int) = std::signal(SIGPIPE, SIG_IGN);
    child = std::make_unique<test_support::child_process>(setup);
    std::signal(SIGPIPE, old);
  } else {
    child = std::make_unique<test_support::child_process>(setup);
  }
  const auto pid = static_cast<pid_t>(child->id());

  if (feeder) {
    ASSERT_TRUE(feeder->wait_fed(large().accounting.size() / 2, std::chrono::seconds(60)));
  }
  if (reader) {
    ASSERT_TRUE(reader->wait_read(std::chrono::seconds(60))) << "nothing came through";
  }
  if (c.when == moment::committing) {
    EXPECT_EQ(reader->text(), large().fresh.at("detail.txt").substr(0, part));
  }
  if (c.how == ending::sent) {
    // The run is held at the moment: the temporary files of the reports
    // not written through are there (none yet while the input is read).
    std::size_t staged = 0;
    if (c.when == moment::mid_run) staged = 3;
    if (c.when == moment::committing) staged = 2;
    EXPECT_EQ(files_below(at("report")).size(), report_names.size() + staged)
        << "the moment is not the one meant";
  }
  if (c.how == ending::sent) {
    ASSERT_EQ(::kill(pid, c.signal), 0);
  }
  const test_support::child_end end = child->wait();
  if (reader) reader->close();
  if (feeder) feeder->stop();
  const std::string err = read_file(at("tool.err"));

  if (c.how == ending::pipe_ignored) {
    EXPECT_EQ(end.status, 3) << err;
    const std::string written = c.when == moment::mid_run ? "detail.fifo" : "standard output";
    EXPECT_EQ(err, "zacc-report: " + written + ": Broken pipe\n");
  } else {
    EXPECT_EQ(end.signal, c.signal) << "exit status " << end.status << ": " << err;
    EXPECT_EQ(err, "") << "a signal ends the run without a word";
  }
  const strings fresh = check_reports();
  if (c.when == moment::committing) {
    // The summary is committed before the detail is copied out.
    EXPECT_TRUE(std::find(fresh.begin(), fresh.end(), "summary.txt") != fresh.end());
  } else {
    EXPECT_EQ(fresh, strings{}) << "nothing is replaced before the commit";
  }
}

INSTANTIATE_TEST_SUITE_P(table, signal_table, ::testing::ValuesIn(signal_cases), name_of);

// SIGINT and SIGTERM at random moments of whole runs, from before the
// first output to after the last rename: a run either completes (exit 0,
// every report new) or ends by the signal with every report old or new.
TEST_F(signals, AtRandomMomentsEveryReportIsOldOrNewAndNoTemporaryStays) {
  write_text(at("large.dat"), large().accounting);
  const auto timed_start = std::chrono::steady_clock::now();
  {
    old_reports();
    test_support::child_process timed(report_setup({"large.dat", "-o", "report", "--quiet"}));
    ASSERT_EQ(timed.wait().status, 0);
  }
  const auto run_time = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - timed_start);
  std::mt19937 random(7);
  std::uniform_int_distribution<std::int64_t> delay(0, run_time.count() * 11 / 10);
  int ended_by_signal = 0, completed = 0, partly_replaced = 0;
  for (int round = 0; round < 40 && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    fs::remove_all(at("report"));
    old_reports();
    const int sig = round % 2 ? SIGTERM : SIGINT;
    test_support::child_process child(report_setup({"large.dat", "-o", "report", "--quiet"}));
    std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
    ::kill(static_cast<pid_t>(child.id()), sig);
    const test_support::child_end end = child.wait();
    const std::string err = read_file(at("tool.err"));
    const strings fresh = check_reports();
    if (end.signal == 0) {
      EXPECT_EQ(end.status, 0) << err;
      EXPECT_EQ(fresh.size(), report_names.size());
      ++completed;
    } else {
      EXPECT_EQ(end.signal, sig);
      // Nothing, or, when the signal came after the reports were in place,
      // the one line about figures printed as asterisks.
      const bool asterisk_notice_alone = err.find("printed as asterisks") != std::string::npos &&
                                         err.find('\n') == err.size() - 1;
      EXPECT_TRUE(err.empty() || asterisk_notice_alone) << err;
      ++ended_by_signal;
      if (!fresh.empty()) ++partly_replaced;
    }
  }
  EXPECT_GT(ended_by_signal, 0);
  std::printf("%d ended by the signal (%d of them with some reports replaced), %d completed\n",
              ended_by_signal, partly_replaced, completed);
}

// zacc-acct: build held reading its input (a FIFO fed half way) with its
// output's temporary file in place, and dump writing into a pipe whose
// reader goes away.
struct acct_signal_case {
  const char *what;
  bool build;  // else dump
  int signal;  // sent to build; what dump is to end by (0: it exits 3)
};

const acct_signal_case acct_signal_cases[] = {
    {"build SIGINT", true, SIGINT},         {"build SIGTERM", true, SIGTERM},
    {"build SIGHUP", true, SIGHUP},         {"build SIGPIPE", true, SIGPIPE},
    {"dump reader closes", false, SIGPIPE}, {"dump reader closes SIGPIPE ignored", false, 0},
};

void PrintTo(const acct_signal_case &c, std::ostream *os) { *os << c.what; }

class acct_signal_table : public signals, public ::testing::WithParamInterface<acct_signal_case> {};

TEST_P(acct_signal_table, EndsQuietlyKeepingTheOldFileAndNoTemporary) {
  const acct_signal_case &c = GetParam();
  const std::string old_file = "the file from the last run\n";
  fs::create_directory(at("out"));
  write_text(at("out/built.acct"), old_file);
  std::string lines;
  {
    test_support::child_setup d;
    d.program = ZACC_ACCT_TOOL;
    d.args = {"dump", at("large.dat")};
    write_text(at("large.dat"), large().accounting);
    d.stdout_path = at("large.jsonl");
    d.stderr_path = at("dump.err");
    ASSERT_EQ(test_support::child_process(d).wait().status, 0) << read_file(at("dump.err"));
    lines = read_file(at("large.jsonl"));
  }

  // Some hundreds of records' lines, far from all.
  const std::uint64_t fed_lines = std::min<std::uint64_t>(lines.size() / 2, 1 << 20);
  test_support::child_setup setup;
  setup.program = ZACC_ACCT_TOOL;
  setup.directory = dir_;
  setup.env = {{"TMPDIR", at("tmp")}};
  setup.stdout_path = at("tool.out");
  setup.stderr_path = at("tool.err");
  std::unique_ptr<fifo_feeder> feeder;
  std::unique_ptr<fifo_reader> reader;
  if (c.build) {
    feeder = std::make_unique<fifo_feeder>(at("lines.fifo"), lines, fed_lines);
    ASSERT_TRUE(feeder->made());
    setup.args = {"build", "lines.fifo", "-o", "out/built.acct"};
  } else {
    reader = std::make_unique<fifo_reader>(at("stdout.fifo"), 64 << 10, true);
    ASSERT_TRUE(reader->made());
    setup.args = {"dump", "large.dat"};
    setup.stdout_path = at("stdout.fifo");
  }
  std::unique_ptr<test_support::child_process> child;
  {
    void (*old)(int) = std::signal(SIGPIPE, c.signal == 0 ? SIG_IGN : SIG_DFL);
    child = std::make_unique<test_support::child_process>(setup);
    std::signal(SIGPIPE, old);
  }
  if (c.build) {
    ASSERT_TRUE(feeder->wait_fed(fed_lines, std::chrono::seconds(60)));
    EXPECT_EQ(files_below(at("out")).size(), 2u) << "the temporary file is there";
    ASSERT_EQ(::kill(static_cast<pid_t>(child->id()), c.signal), 0);
  } else {
    ASSERT_TRUE(reader->wait_read(std::chrono::seconds(60)));
  }
  const test_support::child_end end = child->wait();
  if (feeder) feeder->stop();
  const std::string err = read_file(at("tool.err"));
  if (c.signal != 0) {
    EXPECT_EQ(end.signal, c.signal) << "exit status " << end.status << ": " << err;
    EXPECT_EQ(err, "");
  } else {
    EXPECT_EQ(end.status, 3);
    EXPECT_TRUE(fault_test::one_line_saying(err, "standard output: write error: Broken pipe"))
        << err;
  }
  EXPECT_EQ(read_file(at("out/built.acct")), old_file);
  EXPECT_EQ(files_below(at("out")), strings{"built.acct"});
  EXPECT_EQ(files_below(at("tmp")), strings{});
}

INSTANTIATE_TEST_SUITE_P(table, acct_signal_table, ::testing::ValuesIn(acct_signal_cases),
                         [](const auto &info) {
                           std::string name;
                           for (const char *p = info.param.what; *p; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

#else
TEST(signals, SkippedHere) { GTEST_SKIP() << "no POSIX signals here"; }
#endif

}  // namespace
}  // namespace zacc::testing
