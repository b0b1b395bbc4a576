// Faults on output that files_test.cpp does not cause: a write that fails
// part way into a regular report file, and directories the tool may not
// write in. Each: exit 3, one line naming the output and the cause, the
// reports already there unchanged with no temporary file beside them, and
// the accounting file untouched.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

enum class fault {
  file_size_limit,    // writes fail with EFBIG after 1 KiB in any file
  read_only_reports,  // the report directory may not be written
};

struct output_fault {
  const char *what;
  strings args;
  fault kind;
  const char *output;  // named in the message; "" for whichever report fails first
  const char *cause;
};

const output_fault output_faults[] = {
    {"file size limit reached inside a report",
     {"acct.dat"},
     fault::file_size_limit,
     "",
     "File too large"},
    {"report directory not writable",
     {"acct.dat"},
     fault::read_only_reports,
     "report/summary.txt",
     "Permission denied"},
    {"output directory cannot be made",
     {"acct.dat", "-o", "report/new"},
     fault::read_only_reports,
     "report/new",
     "Permission denied"},
};

void PrintTo(const output_fault &c, std::ostream *os) { *os << c.what; }

const strings report_names{"detail.txt", "diagnostic.txt", "progress.txt", "summary.txt"};

#ifndef _WIN32
// The limit on the size of files this process and its children write,
// with the signal that would end them ignored so that the write fails.
class file_size_limit {
 public:
  explicit file_size_limit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    old_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &lower) == 0;
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_signal_);
  }
  bool set() const { return set_; }

 private:
  rlimit old_{};
  void (*old_signal_)(int) = SIG_DFL;
  bool set_ = false;
};
#endif

class output_fault_test : public report_tool_test,
                          public ::testing::WithParamInterface<output_fault> {};

TEST_P(output_fault_test, ExitsThreeAndLeavesEveryFileAsItWas) {
#ifdef _WIN32
  GTEST_SKIP() << "no file size limit or permission bits that stop the tool here";
#else
  const output_fault &c = GetParam();
  if (c.kind == fault::read_only_reports && geteuid() == 0)
    GTEST_SKIP() << "permissions do not stop root";
  // Enough runs that every report is longer than the size limit.
  std::vector<tools::record_builder> runs;
  for (int k = 0; k < 40; ++k) runs.push_back(account_run(k % 3 ? "A" : "B", 2, 1 + k % 28, 2024));
  write_accounting("acct.dat", runs);
  const std::string accounting = read_file(at("acct.dat"));
  const auto accounting_time = fs::last_write_time(at("acct.dat"));
  fs::create_directory(at("report"));
  for (const std::string &name : report_names) write_text(at("report/" + name), "old " + name);
  const auto before = files_below(dir_);

  tool_result r;
  if (c.kind == fault::file_size_limit) {
    file_size_limit limit(1024);
    ASSERT_TRUE(limit.set());
    r = run(c.args);
  } else {
    fs::permissions(at("report"), fs::perms::owner_read | fs::perms::owner_exec);
    r = run(c.args);
    fs::permissions(at("report"), fs::perms::owner_all);
  }

  EXPECT_EQ(r.status, 3) << r.err;
  if (*c.output != '\0') {
    EXPECT_EQ(r.err, "zacc-report: " + std::string(c.output) + ": " + c.cause + "\n");
  } else {
    // One line per report that failed, each naming its file.
    ASSERT_FALSE(r.err.empty());
    for (std::size_t from = 0; from < r.err.size();) {
      const std::size_t end = r.err.find('\n', from);
      ASSERT_NE(end, std::string::npos) << r.err;
      const std::string line = r.err.substr(from, end - from);
      bool names_a_report = false;
      for (const std::string &name : report_names)
        names_a_report |= line == "zacc-report: report/" + name + ": " + c.cause;
      EXPECT_TRUE(names_a_report) << line;
      from = end + 1;
    }
  }
  EXPECT_EQ(files_below(dir_), before) << "no temporary file, no new report";
  for (const std::string &name : report_names)
    EXPECT_EQ(read_file(at("report/" + name)), "old " + name);
  EXPECT_EQ(read_file(at("acct.dat")), accounting);
  EXPECT_EQ(fs::last_write_time(at("acct.dat")), accounting_time);
#endif
}

INSTANTIATE_TEST_SUITE_P(table, output_fault_test, ::testing::ValuesIn(output_faults), by_what);

}  // namespace
}  // namespace zacc::testing
