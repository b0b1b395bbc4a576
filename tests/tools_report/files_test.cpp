// What the tool does to files: the reports it writes and replaces, the
// accounting file it only reads, and the failures it reports.
#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/pipe_reader.h"
#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

// Paths are relative to the test's directory, and a trailing slash marks a directory. Tests
// compare this list whole with what files_below returns, so the order of the entries counts, and a
// stray or leftover file fails them as much as a missing report does.
const strings default_reports{"report/", "report/detail.txt", "report/diagnostic.txt",
                              "report/progress.txt", "report/summary.txt"};

// Takes the list by value, so the shared constant stays as it is. The accounting file goes in
// front because the comparison with the directory listing is by position.
strings with_accounting(strings files) {
  files.insert(files.begin(), "acct.dat");
  return files;
}

// The processing lines of the progress listing name the identifiers in the
// order in which the library took them.
void expect_processed_in_order(const std::string &progress, const strings &names) {
  // Each search starts where the last one left off, so a name that turns up only ahead of its
  // predecessor is not found. Other lines may stand between the names.
  std::size_t from = 0;
  for (const std::string &name : names) {
    const auto at = progress.find("NAME = " + name, from);
    // A failed assertion here leaves only this helper; the calling test runs on to its next check.
    ASSERT_NE(at, std::string::npos) << name << " in\n" << progress;
    // One past the start of the match, so that a name given twice in a row needs two lines to
    // satisfy it.
    from = at + 1;
  }
}

class report_files : public report_tool_test {};

TEST_F(report_files, ADefaultRunWritesTheFourReportsAndOnlyReadsTheAccountingFile) {
  write_sample();
  // Content and write time are both taken before the run: the time would also give away a rewrite
  // that put the same bytes back.
  const std::string bytes = read_file(at("acct.dat"));
  const auto before = fs::last_write_time(at("acct.dat"));

  const tool_result r = run({"acct.dat"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "") << "no progress line when standard error is not a terminal";
  EXPECT_EQ(files_below(dir_), with_accounting(default_reports));
  for (const char *name : {"summary", "detail", "progress", "diagnostic"})
    EXPECT_FALSE(read_file(at(std::string("report/") + name + ".txt")).empty()) << name;
  // The identifier shown as **BLANK* is expected ahead of the letters.
  expect_processed_in_order(read_file(at("report/progress.txt")), {"**BLANK*", "A", "B", "C"});

  EXPECT_EQ(read_file(at("acct.dat")), bytes);
  EXPECT_EQ(fs::last_write_time(at("acct.dat")), before);
}

// Threads take the identifiers' work; the reports are those of one thread
// and of the sequential passes, whatever their number.
TEST_F(report_files, EveryNumberOfThreadsWritesTheSameReports) {
  write_sample();
  // The sequential run is the reference. Each run gets an output directory of its own, so that
  // none overwrites the files it is compared with.
  ASSERT_EQ(run({"acct.dat", "-o", "seq", "--engine", "sequential"}).status, 0);
  // One thread, a few, and 5, which is more than the four identifiers the default run is expected
  // to name.
  for (const char *jobs : {"1", "2", "5"}) {
    const std::string out = std::string("j") + jobs;
    const tool_result r = run({"acct.dat", "-o", out, "--jobs", jobs});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *name : {"summary", "detail", "progress", "diagnostic"}) {
      const std::string file = std::string("/") + name + ".txt";
      EXPECT_EQ(read_file(at(out + file)), read_file(at("seq" + file))) << jobs << file;
    }
  }
}

TEST_F(report_files, TheOutputDirectoryIsCreatedWhenMissing) {
  write_sample();
  // None of the three levels exists beforehand, so the tool has to make a, then a/b, then a/b/c.
  const tool_result r = run({"acct.dat", "-o", "a/b/c"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char *name : {"summary", "detail", "progress", "diagnostic"})
    EXPECT_TRUE(fs::is_regular_file(at(std::string("a/b/c/") + name + ".txt"))) << name;
}

TEST_F(report_files, AReplacedReportKeepsItsModeAndGetsTheNewText) {
#ifdef _WIN32
  GTEST_SKIP() << "files here have no mode bits: a report takes the permissions of its folder";
#endif
  write_sample();
  fs::create_directory(at("report"));
  write_text(at("report/summary.txt"), "old summary\n");
  constexpr auto mode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(at("report/summary.txt"), mode);
  ASSERT_EQ(run({"acct.dat"}).status, 0);
  EXPECT_EQ(fs::status(at("report/summary.txt")).permissions(), mode);
  EXPECT_EQ(read_file(at("report/summary.txt")).find("old summary"), std::string::npos);

  // Never the set-user or set-group bits: a report is no program to run.
  fs::permissions(at("report/summary.txt"),
                  mode | fs::perms::set_uid | fs::perms::set_gid | fs::perms::owner_exec);
  ASSERT_EQ(run({"acct.dat"}).status, 0);
  EXPECT_EQ(fs::status(at("report/summary.txt")).permissions(), mode | fs::perms::owner_exec);
}

TEST_F(report_files, ANewReportGetsTheModeOfANewFileNotThatOfItsTemporaryOne) {
#ifdef _WIN32
  GTEST_SKIP() << "files here have no mode bits: a report takes the permissions of its folder";
#else
  write_sample();
  const mode_t mask = ::umask(027);
  const tool_result r = run({"acct.dat"});
  ::umask(mask);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(fs::status(at("report/summary.txt")).permissions(), fs::perms(0640));
#endif
}

TEST_F(report_files, ASymbolicLinkIsRefusedOrWithReplaceLinksReplacedItself) {
  write_sample();
  write_text(at("target.txt"), "old\n");
  if (!make_symlink("target.txt", at("link.txt")))
    GTEST_SKIP() << "this system made no symbolic link";
  const tool_result refused = run({"acct.dat", "--summary", "link.txt", "--detail", "d.txt"});
  EXPECT_EQ(refused.status, 3);
  EXPECT_NE(refused.err.find("link.txt: is a symbolic link"), std::string::npos) << refused.err;
  EXPECT_FALSE(fs::exists(at("d.txt"))) << "a refusal writes no output";

  ASSERT_EQ(run({"acct.dat", "--summary", "link.txt", "--replace-links"}).status, 0);
  EXPECT_FALSE(fs::is_symlink(at("link.txt")));
  EXPECT_NE(read_file(at("link.txt")).find("RUN ANALYSIS"), std::string::npos);
  EXPECT_EQ(read_file(at("target.txt")), "old\n") << "what the link pointed to is never written";
}

// A link of the user's own on the way to the outputs is followed (another
// user's is refused: tests/tool_faults).
TEST_F(report_files, AnOutputDirectoryThatIsALinkOfTheUsersOwnIsFollowed) {
  write_sample();
  fs::create_directory(at("real"));
  if (!make_symlink("real", at("link")) || !make_symlink(".", at("real/again")))
    GTEST_SKIP() << "this system made no symbolic link";
  const tool_result r = run({"acct.dat", "-o", "link/again/new", "--json", "link/doc.json"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(at("real/new/summary.txt")));
  EXPECT_TRUE(fs::is_regular_file(at("real/doc.json")));
}

// The CSV tables are data: an identifier that begins like a formula is
// written as it is, and after a ' with --csv-for-spreadsheets (in every
// table, runs.csv too); numbers are never changed.
TEST_F(report_files, FormulaLikeIdentifiersAreGuardedOnlyForSpreadsheets) {
  write_accounting("acct.dat", {account_run("=1+2", 3, 5, 2024), account_run("@A", 3, 6, 2024),
                                account_run("-B", 3, 7, 2024), account_run("+C", 3, 8, 2024)});
  for (const bool sheet : {false, true}) {
    strings args{"acct.dat", "--no-text", "--csv", "t", "--csv-runs"};
    if (sheet) args.push_back("--csv-for-spreadsheets");
    const tool_result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const char *table : {"t/identifiers.csv", "t/runs.csv"}) {
      const std::string text = read_file(at(table));
      for (const std::string id : {"=1+2", "@A", "-B", "+C"}) {
        EXPECT_NE(text.find("," + std::string(sheet ? "'" : "") + id + ","), std::string::npos)
            << table << " " << id;
        if (!sheet) {
          EXPECT_EQ(text.find("'" + id), std::string::npos) << table;
        }
      }
    }
    fs::remove_all(at("t"));
  }
}

TEST_F(report_files, DashSendsAReportToStandardOutput) {
  write_sample();
  // The reference goes to another directory, so report/ does not exist before the second run and
  // the two existence checks below speak of that run alone.
  ASSERT_EQ(run({"acct.dat", "-o", "files"}).status, 0);
  const tool_result r = run({"acct.dat", "--summary", "-"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, read_file(at("files/summary.txt")));
  EXPECT_FALSE(fs::exists(at("report/summary.txt")));
  EXPECT_TRUE(fs::exists(at("report/detail.txt")));
}

TEST_F(report_files, OutputsNamingOneFileAreWrittenThroughOneUnit) {
  write_sample();
  ASSERT_EQ(run({"acct.dat", "-o", "files"}).status, 0);
  const std::string summary = read_file(at("files/summary.txt"));
  const std::string detail = read_file(at("files/detail.txt"));

  // The two spellings differ as text but lead to the same file, so comparing the arguments as
  // strings would not be enough to notice it.
  const tool_result r = run({"acct.dat", "--summary", "both.txt", "--detail", "./both.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string both = read_file(at("both.txt"));
  // Two independent writers would both start at offset 0 and leave about the size of the longer
  // report; only the sum of the sizes shows that both texts are there in full.
  EXPECT_EQ(both.size(), summary.size() + detail.size()) << "neither report overwrote the other";
  // Looks for the first line of each report anywhere in the file, which leaves open which of the
  // two comes first.
  EXPECT_NE(both.find(summary.substr(0, summary.find('\n'))), std::string::npos);
  EXPECT_NE(both.find(detail.substr(0, detail.find('\n'))), std::string::npos);
  EXPECT_EQ(files_below(at("report")), (strings{"diagnostic.txt", "progress.txt"}));
}

TEST_F(report_files, APipeIsWrittenThroughNotReplaced) {
  // A pipe of our own stands for a device: a fault here must not be able to
  // replace a device of the machine.
  write_sample();
  ASSERT_EQ(run({"acct.dat", "--id", "A", "-o", "files"}).status, 0);
  const std::string detail = read_file(at("files/detail.txt"));
  // Set up before the tool starts, since a pipe needs a reading end for the writer to get
  // anywhere.
  test_support::pipe_reader pipe(dir_, "pipe");

  const tool_result r = run({"acct.dat", "--id", "A", "--detail", pipe.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(pipe.received(), detail);
  // With an error code the query returns false instead of throwing when the path can no longer be
  // examined.
  std::error_code ec;
  EXPECT_FALSE(fs::is_regular_file(pipe.path(), ec)) << "the pipe was replaced";
  EXPECT_FALSE(fs::exists(at("report/detail.txt")));
}

struct refusal_case {
  const char *what;
  strings args;
  // Set for rows whose arguments go through link.dat; only these are skipped where symbolic links
  // cannot be made.
  bool needs_symlink = false;
};

// Each row reaches the one accounting file by two different names, one as input and one as output.
// The output directory row names no report itself: the test plants a hard link at
// out/diagnostic.txt, where the default report name falls.
const refusal_case same_as_accounting[] = {
    {"symbolic link", {"acct.dat", "--summary", "link.dat"}, true},
    {"hard link", {"acct.dat", "--detail", "hard.dat"}},
    {"other spelling", {"acct.dat", "--progress", "./sub/../acct.dat"}},
    {"in the output directory", {"acct.dat", "-o", "out"}},
    {"accounting file named through a link", {"link.dat", "--diagnostic", "acct.dat"}, true},
};

class output_is_accounting_file : public report_tool_test,
                                  public ::testing::WithParamInterface<refusal_case> {};

TEST_P(output_is_accounting_file, RefusedBeforeAnythingIsWritten) {
  write_sample();
  // The link is tried for every row, but a failure matters only to a row that uses it.
  if (!make_symlink("acct.dat", at("link.dat")) && GetParam().needs_symlink)
    GTEST_SKIP() << "this system made no symbolic link";
  fs::create_hard_link(at("acct.dat"), at("hard.dat"));
  // The spelling ./sub/../acct.dat resolves on POSIX systems only if sub exists.
  fs::create_directory(at("sub"));
  fs::create_directory(at("out"));
  fs::create_hard_link(at("acct.dat"), at("out/diagnostic.txt"));
  const std::string bytes = read_file(at("acct.dat"));
  // Taken after the whole setup, so any difference comes from the run, even an empty report
  // directory.
  const auto before = files_below(dir_);

  const tool_result r = run(GetParam().args);
  // Status 1 stands for a refused request; the tests below expect 2 for an accounting file that
  // cannot be used and 3 for an output that fails.
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("is the accounting file"), std::string::npos) << r.err;
  EXPECT_EQ(files_below(dir_), before);
  EXPECT_EQ(read_file(at("acct.dat")), bytes);
}

INSTANTIATE_TEST_SUITE_P(table, output_is_accounting_file, ::testing::ValuesIn(same_as_accounting),
                         by_what);

TEST_F(report_files, StandardOutputThatIsTheAccountingFileIsRefused) {
  write_sample();
  const std::string bytes = read_file(at("acct.dat"));
  run_options o;
  o.stdout_path = at("acct.dat");
  // Opening for append keeps the content; a truncating open would empty the accounting file before
  // the tool could look at it.
  o.stdout_append = true;
  const tool_result r = run({"acct.dat", "--summary", "-"}, o);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find("standard output is the accounting file"), std::string::npos) << r.err;
  EXPECT_EQ(read_file(at("acct.dat")), bytes);
}

struct accounting_problem {
  const char *what;
  const char *file;
  const char *message;
};

// The messages are the complete expected standard error. In the last row acct.dat is a regular
// file used as if it were a directory, which is a different error from a missing name.
const accounting_problem accounting_problems[] = {
    {"missing", "nope.dat", "zacc-report: nope.dat: No such file or directory\n"},
    {"directory", "adir", "zacc-report: adir: Is a directory\n"},
    {"below a file", "acct.dat/x", "zacc-report: acct.dat/x: Not a directory\n"},
};

class unusable_accounting_file : public report_tool_test,
                                 public ::testing::WithParamInterface<accounting_problem> {};

TEST_P(unusable_accounting_file, ExitsTwoAndWritesNothing) {
  write_sample();
  // Made for every row, though only the directory row names it; it has to exist before the listing
  // is taken.
  fs::create_directory(at("adir"));
  const auto before = files_below(dir_);
  const tool_result r = run({GetParam().file});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, GetParam().message);
  EXPECT_EQ(files_below(dir_), before);
}

INSTANTIATE_TEST_SUITE_P(table, unusable_accounting_file, ::testing::ValuesIn(accounting_problems),
                         by_what);

TEST_F(report_files, AnUnreadableAccountingFileExitsTwo) {
  write_sample();
#ifdef _WIN32
  // Held open without sharing: the way a file is most often unreadable here.
  const HANDLE held = ::CreateFileA(at("acct.dat").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  // The exclusive handle stays open until the run has ended, since closing it sooner would make
  // the file readable again. Both branches define r, so the checks after them hold for either
  // system, message included.
  const tool_result r = run({"acct.dat"});
  ::CloseHandle(held);
#else
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not stop root";
  fs::permissions(at("acct.dat"), fs::perms::none);
  const tool_result r = run({"acct.dat"});
#endif
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "zacc-report: acct.dat: Permission denied\n");
  EXPECT_FALSE(fs::exists(at("report")));
}

TEST_F(report_files, AWriteErrorExitsThreeAndReplacesNoReport) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no device that refuses every write (/dev/full)";
  write_sample();
  fs::create_directory(at("report"));
  // An earlier report that the failing run must leave alone, although the failure concerns a
  // different output.
  write_text(at("report/detail.txt"), "old detail\n");
  const tool_result r = run({"acct.dat", "--summary", "/dev/full"});
  EXPECT_EQ(r.status, 3);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.err.rfind("zacc-report: /dev/full: ", 0), 0u) << r.err;
  // The first newline is also the last character, so exactly one line was printed. Empty text
  // would pass here, as both sides become npos, but the prefix check above catches it.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  EXPECT_EQ(files_below(at("report")), strings{"detail.txt"}) << "no temporary file left";
  EXPECT_EQ(read_file(at("report/detail.txt")), "old detail\n");
}

TEST_F(report_files, AWriteErrorOnStandardOutputExitsThree) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no device that refuses every write (/dev/full)";
  write_sample();
  run_options o;
  o.stdout_path = "/dev/full";
  const tool_result r = run({"acct.dat", "--summary", "-"}, o);
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.rfind("zacc-report: standard output: ", 0), 0u) << r.err;
}

// Missing directories are made and a file where a directory belongs is a
// usage error (output_paths_test.cpp); what is left is refused by the open.
TEST_F(report_files, AnOutputThatCannotBeCreatedExitsThree) {
  write_sample();
  fs::create_directory(at("adir"));
  const tool_result r = run({"acct.dat", "--summary", "adir"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.err.rfind("zacc-report: adir: Is a directory\n", 0), 0u) << r.err;
  EXPECT_FALSE(fs::exists(at("report/summary.txt")));
}

// The parameter is a list of extra options, empty for the plain command.
class damaged_accounting_file : public report_tool_test,
                                public ::testing::WithParamInterface<strings> {};

TEST_P(damaged_accounting_file, ExitsTwoAndKeepsTheReportsOfTheRecordsBeforeTheDamage) {
  {
    std::FILE *f = std::fopen(at("acct.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    tools::framing_writer w(f);
    ASSERT_TRUE(w.write(account_run("A", 1, 2, 2024).bytes()));
    ASSERT_TRUE(w.write(account_run("B", 1, 3, 2024).bytes()));
    // The marker is little-endian: 0xc0 + 5 * 256 = 192 + 1280 = 1472. Only three payload bytes
    // follow it.
    const unsigned char cut_frame[] = {0xc0, 0x05, 0, 0, 'a', 'b', 'c'};  // claims 1472 bytes
    ASSERT_TRUE(w.write_raw(cut_frame));
    // A record after it: the cut frame is damage, not a record being written.
    ASSERT_TRUE(w.write(account_run("C", 1, 4, 2024).bytes()));
    // Closing flushes the buffered frames; the tool must not start before that.
    std::fclose(f);
  }
  strings args{"acct.dat"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  const tool_result r = run(args);
  EXPECT_EQ(r.status, 2) << r.err;
  // Two records of 1472 bytes, each with a 4-byte marker before and after it, put the damaged
  // frame at offset 2960.
  EXPECT_NE(r.err.find("byte offset " + std::to_string(2 * (1472 + 8))), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("zacc-report: acct.dat: damaged accounting file"), std::string::npos)
      << r.err;
  EXPECT_EQ(files_below(dir_), with_accounting(default_reports));
  expect_processed_in_order(read_file(at("report/progress.txt")), {"A", "B"});
}

TEST_P(damaged_accounting_file, RecordBeingWrittenAtTheEndIsNotDamage) {
  {
    std::FILE *f = std::fopen(at("acct.dat").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    tools::framing_writer w(f);
    ASSERT_TRUE(w.write(account_run("A", 1, 2, 2024).bytes()));
    ASSERT_TRUE(w.write(account_run("B", 1, 3, 2024).bytes()));
    // The same seven bytes as in the test above, but here the file ends with them, at 2967.
    // Nothing following the cut frame is what turns damage into a run in progress.
    const unsigned char cut_frame[] = {0xc0, 0x05, 0, 0, 'a', 'b', 'c'};  // claims 1472 bytes
    ASSERT_TRUE(w.write_raw(cut_frame));
    std::fclose(f);
  }
  strings args{"acct.dat"};
  args.insert(args.end(), GetParam().begin(), GetParam().end());
  const tool_result r = run(args);
  // An unfinished last record gives a notice and still counts as success, unlike the status 2 for
  // damage.
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "zacc-report: acct.dat: incomplete last record at byte offset " +
                       std::to_string(2 * (1472 + 8)) +
                       " (a run still being written); the reports cover the records before it\n");
  EXPECT_EQ(files_below(dir_), with_accounting(default_reports));
  expect_processed_in_order(read_file(at("report/progress.txt")), {"A", "B"});
}

// Found by the tool's own look at the file, or only by the library's read
// when nothing is left to find.
INSTANTIATE_TEST_SUITE_P(table, damaged_accounting_file,
                         ::testing::Values(strings{},
                                           strings{"--id", "A", "--id", "B", "--file-period",
                                                   "1/1/2024:1/3/2024"}));

}  // namespace
}  // namespace zacc::testing
