// Damaged and unusual accounting files, one table: what zacc-report says,
// its exit status, and which records still reach the reports. Damage ends
// the file where the damaged frame starts; the records before it are
// reported, the damage is named once by byte offset and cause, and the tool
// exits 2. An empty file and a record of length 0 are not damage.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tools_report/report_fixture.h"
#include "zacc/format/framing.h"

namespace zacc::testing {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<unsigned char>;
using strings = std::vector<std::string>;

bytes operator+(bytes a, const bytes &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

bytes marker(std::int32_t v) {
  bytes b(format::marker_size);
  format::store_marker(v, b.data());
  return b;
}

bytes subrecord(std::int32_t head, std::size_t n, std::int32_t tail) {
  return marker(head) + bytes(n, 0x5a) + marker(tail);
}

bytes framed(const tools::record_builder &r) {
  const auto p = r.bytes();
  const auto n = static_cast<std::int32_t>(p.size());
  return marker(n) + bytes(p.begin(), p.end()) + marker(n);
}

// Two sound records, accounts A and B: 2 * (1472 + 8) bytes.
bytes two_runs() {
  return framed(account_run("A", 1, 2, 2024)) + framed(account_run("B", 1, 3, 2024));
}
constexpr std::uint64_t after_two_runs = 2960;

// How acct.dat is made.
enum class source {
  file,       // a regular file holding the bytes
  fifo,       // a named pipe the bytes are written into
  directory,  // a directory
  shrinking,  // a regular file cut short while the tool reads it
};

struct damaged_input {
  const char *what;
  source from;
  bytes content;
  int status;
  std::uint64_t offset;      // of the damaged frame
  const char *cause;         // "" when the file is sound
  strings reported;          // accounts in the progress listing, in order
  std::uint64_t cut_to = 0;  // shrinking: the bytes left
  strings options = {};      // shrinking: given to the tool after the file
  int records = -1;          // when set: the records the progress listing counts
};

// The cause of a last frame that is a record being written: not damage.
constexpr const char *being_written = "(being written)";

const damaged_input damaged_inputs[] = {
    {"empty file", source::file, {}, 0, 0, "", {}},
    // A last frame cut as the engine leaves a record it is still writing.
    {"one byte", source::file, {7}, 0, 0, being_written, {}},
    {"two bytes", source::file, {7, 0}, 0, 0, being_written, {}},
    {"three bytes after the records",
     source::file,
     two_runs() + bytes{1, 2, 3},
     0,
     after_two_runs,
     being_written,
     {"A", "B"}},
    {"a record cut in its payload",
     source::file,
     two_runs() + marker(1472) + bytes(700, 5),
     0,
     after_two_runs,
     being_written,
     {"A", "B"}},
    {"head and tail markers disagree",
     source::file,
     two_runs() + subrecord(16, 16, 17),
     2,
     after_two_runs,
     "head and tail markers disagree",
     {"A", "B"}},
    {"length past the end",
     source::file,
     two_runs() + marker(4000) + bytes(100, 1),
     2,
     after_two_runs,
     "record length past end of file",
     {"A", "B"}},
    {"negative length that is not a continuation",
     source::file,
     two_runs() + subrecord(-8, 8, 8) + subrecord(8, 8, 8),
     2,
     after_two_runs,
     "bad subrecord continuation",
     {"A", "B"}},
    {"first subrecord that claims a predecessor",
     source::file,
     two_runs() + subrecord(8, 8, -8),
     2,
     after_two_runs,
     "bad subrecord continuation",
     {"A", "B"}},
    // Read as a record shorter than the layout: it is no damage.
    {"record of length 0",
     source::file,
     framed(account_run("A", 1, 2, 2024)) + subrecord(0, 0, 0) +
         framed(account_run("B", 1, 3, 2024)),
     0,
     0,
     "",
     {"A", "B"}},
    {"2 GiB length in a small file",
     source::file,
     two_runs() + marker(0x7fffffff) + bytes(64, 2),
     2,
     after_two_runs,
     "record length past end of file",
     {"A", "B"}},
    {"most negative length",
     source::file,
     two_runs() + marker(INT32_MIN) + bytes(16, 3),
     2,
     after_two_runs,
     "bad length marker",
     {"A", "B"}},
    {"damage through a named pipe",
     source::fifo,
     two_runs() + marker(1473) + bytes(5, 4),
     2,
     after_two_runs,
     "record length past end of file",
     {"A", "B"}},
    {"record being written through a named pipe",
     source::fifo,
     two_runs() + marker(1472) + bytes(5, 4),
     0,
     after_two_runs,
     being_written,
     {"A", "B"}},
    {"a directory", source::directory, {}, 2, 0, "", {}},
    // The cut is seen before the pages past it are read: the first frame
    // that no longer fits is the damage.
    {"file cut short ahead of the reading",
     source::shrinking,
     {},
     2,
     1500 * 1480,
     "file cut short to 2220000 bytes while being read",
     {"A", "B"},
     1500 * 1480,
     {"--engine", "sequential"},
     1500},
    // Cut behind the reading while the first identifier's lines wait on the
    // output: the one pass goes on from a copy of the record being logged,
    // sees the cut at its next read and hands the other identifiers none of
    // the records past the new end, as their own passes would find them.
    {"file cut short behind the reading",
     source::shrinking,
     {},
     2,
     10 * 1480,
     "file cut short to 14800 bytes while being read",
     {"A", "B"},
     10 * 1480},
    // One identifier's pass, walked in place: it sees the cut before it
    // touches a record past it.
    {"file cut short behind the walk of one identifier",
     source::shrinking,
     {},
     2,
     10 * 1480,
     "file cut short to 14800 bytes while being read",
     {"A"},
     10 * 1480,
     {"--id", "A"}},
};

void PrintTo(const damaged_input &c, std::ostream *os) { *os << c.what; }

class damaged_input_test : public report_tool_test,
                           public ::testing::WithParamInterface<damaged_input> {
 protected:
  void write_bytes(const std::string &path, const bytes &content) {
    write_text(path, std::string(content.begin(), content.end()));
  }
  // Runs the tool on acct.dat made as the case says; the directory case
  // needs nothing more.
  tool_result run_on_fifo(const bytes &content);
  tool_result run_on_shrinking_file(const damaged_input &c);
};

#ifndef _WIN32
// Opens a pipe's writing end once the tool has opened its reading end;
// -1 when it does not within `limit`.
int open_writer(const std::string &path, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0 || errno != ENXIO || std::chrono::steady_clock::now() > until) return fd;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}
#endif

tool_result damaged_input_test::run_on_fifo(const bytes &content) {
#ifdef _WIN32
  (void)content;
  return {};
#else
  EXPECT_EQ(mkfifo(at("acct.dat").c_str(), 0600), 0);
  std::thread feeder([&] {
    const int fd = open_writer(at("acct.dat"), std::chrono::seconds(30));
    ASSERT_GE(fd, 0) << "the tool never opened the pipe";
    fcntl(fd, F_SETFL, 0);  // blocking writes from here on
    for (std::size_t done = 0; done < content.size();) {
      const ssize_t n = write(fd, content.data() + done, content.size() - done);
      ASSERT_GT(n, 0);
      done += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  tool_result r = run({"acct.dat"});
  feeder.join();
  return r;
#endif
}

// The detail report goes into a pipe of the test's own that is not read
// until it is full: the tool is then held in a write with the file mapped
// and part read (its first buffer of detail, a few hundred records into
// the first pass), and the file is cut under it.
tool_result damaged_input_test::run_on_shrinking_file(const damaged_input &c) {
#ifdef _WIN32
  (void)c;
  return {};
#else
  std::vector<tools::record_builder> runs;
  for (int k = 0; k < 2000; ++k)
    runs.push_back(account_run(k % 2 ? "A" : "B", 1, 1 + k % 28, 2024));
  write_accounting("acct.dat", runs);
  EXPECT_EQ(mkfifo(at("detail.pipe").c_str(), 0600), 0);
  const int reader = open(at("detail.pipe").c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_GE(reader, 0);
  int capacity = 1 << 16;
#ifdef F_SETPIPE_SZ
  fcntl(reader, F_SETPIPE_SZ, 4096);
  capacity = fcntl(reader, F_GETPIPE_SZ);
#endif
  tool_result r;
  strings args{"acct.dat", "--detail", "detail.pipe"};
  args.insert(args.end(), c.options.begin(), c.options.end());
  std::thread tool([&] { r = run(args); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int queued = 0; queued < capacity && std::chrono::steady_clock::now() < until;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (ioctl(reader, FIONREAD, &queued) != 0) break;
  }
  EXPECT_EQ(truncate(at("acct.dat").c_str(), static_cast<off_t>(c.cut_to)), 0);
  fcntl(reader, F_SETFL, 0);
  char sink[1 << 16];
  while (read(reader, sink, sizeof sink) > 0) {
  }
  tool.join();
  close(reader);
  return r;
#endif
}

TEST_P(damaged_input_test, NamesTheDamageAndReportsTheRecordsBeforeIt) {
  const damaged_input &c = GetParam();
  tool_result r;
  switch (c.from) {
    case source::file:
      write_bytes(at("acct.dat"), c.content);
      r = run({"acct.dat"});
      break;
    case source::directory:
      fs::create_directory(at("acct.dat"));
      r = run({"acct.dat"});
      break;
    case source::fifo:
    case source::shrinking:
#ifdef _WIN32
      GTEST_SKIP() << "no named pipes or files cut short while mapped here";
#endif
      r = c.from == source::fifo ? run_on_fifo(c.content) : run_on_shrinking_file(c);
      break;
  }
  EXPECT_EQ(r.signal, 0) << "ended by a signal";
  EXPECT_EQ(r.status, c.status) << r.err;

  if (c.from == source::directory) {
    EXPECT_EQ(r.err, "zacc-report: acct.dat: Is a directory\n");
    EXPECT_EQ(files_below(dir_), strings{"acct.dat/"}) << "nothing written";
    return;
  }
  if (c.from == source::shrinking && *c.cause == '\0') {
    // No report is left behind, a temporary or not.
    EXPECT_EQ(r.err, "zacc-report: acct.dat: accounting file changed while being read\n");
    EXPECT_EQ(files_below(dir_), (strings{"acct.dat", "detail.pipe", "report/"}));
    return;
  }
  // A run that found no run at all says so, once the file is surveyed.
  const std::string no_run =
      c.reported.empty()
          ? "zacc-report: warning: the accounting file holds no run: the reports are empty\n"
          : "";
  if (*c.cause == '\0') {
    // A record shorter than the fields it is judged on (length 0 after a
    // full record) takes the identifiers after the first out of the one
    // pass, which the tool says.
    const bool short_record = c.content.size() > after_two_runs;
    EXPECT_EQ(r.err, short_record ? "zacc-report: note: the identifiers after the first were "
                                    "reported in a pass over the accounting file each, not in one "
                                    "pass: a record is too short for the fields it is judged on, "
                                    "which then depend on the records before it\n"
                                  : no_run);
  } else if (c.cause == being_written) {
    EXPECT_EQ(r.err, "zacc-report: acct.dat: incomplete last record at byte offset " +
                         std::to_string(c.offset) +
                         " (a run still being written); the reports cover the records before "
                         "it\n" +
                         no_run);
  } else {
    EXPECT_EQ(r.err, "zacc-report: acct.dat: damaged record frame at byte offset " +
                         std::to_string(c.offset) + ": " + c.cause + "\n" + no_run +
                         "zacc-report: acct.dat: damaged accounting file; the reports cover "
                         "the records before the damage\n");
  }
  const strings all_reports{"report/", "report/detail.txt", "report/diagnostic.txt",
                            "report/progress.txt", "report/summary.txt"};
  strings files = all_reports;
  if (c.from == source::shrinking) {  // the detail report went to the pipe
    files.erase(std::find(files.begin(), files.end(), "report/detail.txt"));
    files.insert(files.begin(), "detail.pipe");
  }
  files.insert(files.begin(), "acct.dat");
  EXPECT_EQ(files_below(dir_), files);

  // The processing lines of the progress listing: exactly the accounts of
  // the records before the damage, in order.
  const std::string progress = read_file(at("report/progress.txt"));
  strings named;
  for (auto at = progress.find("NAME = "); at != std::string::npos;
       at = progress.find("NAME = ", at + 1)) {
    const auto end = progress.find_first_of(" \n", at + 7);
    named.push_back(progress.substr(at + 7, end - at - 7));
  }
  EXPECT_EQ(named, c.reported) << progress;
  if (c.records >= 0) {
    EXPECT_NE(progress.find("TOTAL OF " + std::to_string(c.records) + " TRANSACTION RECORDS"),
              std::string::npos)
        << progress;
  }
}

INSTANTIATE_TEST_SUITE_P(table, damaged_input_test, ::testing::ValuesIn(damaged_inputs), by_what);

}  // namespace
}  // namespace zacc::testing
