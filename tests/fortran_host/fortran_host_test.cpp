// The Fortran host example binds the library's entries and shared records
// from Fortran. Given the same call as zacc-report it must write the same
// four reports, byte for byte: a wrong binding (an argument passed by value,
// id_order not 2-byte, a shared record not bound to the library's symbol,
// header words in the wrong place) shows as a difference.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <ostream>
#include <sstream>
#include <span>
#include <string>
#include <vector>

#include "common/framing_writer.h"
#include "common/record_builder.h"
#include "common/sample_records.h"
#include "zacc/format/record_layout.h"

namespace {

namespace fs = std::filesystem;
using namespace zacc::format;
using zacc::tools::record_builder;

// The build supplies both program paths. An empty one makes the fixture skip its tests instead of
// failing them.
const std::string fortran_host = ZACC_FORTRAN_HOST;  // empty: not built
const std::string report_tool = ZACC_REPORT_TOOL;

const char *const report_files[] = {"summary.txt", "detail.txt", "progress.txt", "diagnostic.txt"};

// ---- The accounting file ----------------------------------------------------

struct identity {
  const char *logon, *account, *project_id, *project_name, *user_name;
};

// Two logons share their first word, two people share an account and a
// project, and one identity is blank throughout.
const identity identities[] = {
    {"ALPHA1", "ACCT0001", "PRJ1", "BIG PLANT STUDY", "JANE Q ENGINEER"},
    {"ALPHA2", "ACCT0002", "PRJ2", "COLUMN REVAMP", "JOHN DOE"},
    {"", "", "", "", ""},
    {"BETA", "ACCT0001", "PRJ1", "BIG PLANT STUDY", "J SMITH"},
};

// run_type_code, edit_flag: every run class, an unrecognised code and an
// edit flag that makes a standard run unrecognised.
const std::int64_t run_kinds[][2] = {{1, 0},    {1, 1},     {10, 0},     {100, 0},
                                     {1000, 1}, {10000, 0}, {100000, 0}, {1000000, 1},
                                     {1, 0},    {7, 0},     {1, 2},      {1, 0}};

const std::int64_t it_return_codes[] = {0, 1, 2, 3, 4, 0, 32, 0};

// Builds run number i purely from i, so each call with the same number gives the same record and
// the expected counts stay stable. The moduli differ from field to field, which spreads failed
// steps, skipped steps and odd CPU values over different runs.
record_builder run_record(int i) {
  const int n = static_cast<int>(std::size(identities));
  const identity &who = identities[i % n];
  // Every identity meets every variant: each round of identities moves on by one.
  const int v = i + i / n;
  // There are 4 identities and 12 run kinds, so indexing by i alone would tie each identity to the
  // same three kinds. With v, run 0 gives identity 0 kind 0, and run 4 gives it kind 5 (4 + 4 /
  // 4).
  const auto &kind = run_kinds[v % std::size(run_kinds)];
  // Days stop at 28 so that the date exists in every month. Run 3 gets month 4, day 22 and, as v
  // is 3, the year 2024.
  const std::int64_t month = 1 + (i * 5) % 12, day = 1 + (i * 7) % 28, year = 2023 + v % 2;
  record_builder r = zacc::tools::full_record(month, day, year);
  r.text(f_logon_id, who.logon)
      .text(f_account_no, who.account)
      .text(f_project_id, who.project_id)
      .text(f_project_name, who.project_name)
      .text(f_user_name, who.user_name)
      .integer(f_run_type_code, kind[0])
      .integer(f_edit_flag, kind[1])
      .integer(f_it_return_code, it_return_codes[v % std::size(it_return_codes)])
      .integer(f_sp_ran, v % 9 == 4 ? 0 : 1)
      .integer(f_sp_return_code, v % 11 == 5 ? 32 : 0)
      // Some CPU values outside what the statistics accept.
      .real(f_it_cpu_seconds, v % 13 == 6 ? -1.0 : 1.5 + 0.25 * i)
      .real(f_sp_cpu_seconds, v % 17 == 8 ? 2.0e5 : 10.0 + 3.7 * i)
      .real(f_vfru_used, 0.5 + 1.25 * i)
      .integer(f_host_word, 1000 + i);
  for (std::size_t c = 0; c < 6; ++c) r.element(f_characteristics, c, 3 + (i * (c + 2)) % 400);
  // The four slots lie 7 apart and wrap at 100, so they stay distinct within a record: run 0 fills
  // 0, 7, 14 and 21, run 79 fills 79, 86, 93 and 0.
  for (std::size_t t = 0; t < 4; ++t) {
    r.element(f_resource_usage, (t * 7 + i) % 100, 1 + (i + t) % 5);
    r.element_real(f_resource_units, (t * 7 + i) % 100, 0.5 * (1 + (i + t) % 9));
  }
  return r;
}

// Gives 84 records: 80 full runs, a short record after runs 10, 35 and 60, and a last short one
// with a blank logon. The hosts therefore meet both record forms, mixed together and at the end of
// the file.
std::vector<record_builder> sample_file() {
  std::vector<record_builder> records;
  for (int i = 0; i < 80; ++i) {
    records.push_back(run_record(i));
    if (i % 25 == 10)
      records.push_back(zacc::tools::short_record("ALPHA1", "03/04/2023", "09:00:00"));
  }
  records.push_back(zacc::tools::short_record("", "07/08/2024", "10:30:00"));
  return records;
}

// ---- Running the two hosts --------------------------------------------------

struct host_call {
  // Also becomes the name of the parameterized test, so it must be unique in its table and made of
  // letters, digits or underscores.
  const char *name;
  const char *by;
  int name_words;
  int page_length;
  std::optional<std::string> site_id;
  const char *file_first, *file_last;
  // Set both or neither: the argument builders test only `from` before the tool's call uses `to`.
  const char *from, *to;         // nullptr: no period test
  std::vector<std::string> ids;  // empty: none, and zacc-report finds none in the period
};

// GoogleTest finds this by argument-dependent lookup and prints the case name in place of the raw
// bytes of the struct.
void PrintTo(const host_call &c, std::ostream *os) { *os << c.name; }

#ifndef _WIN32
// Wraps a word for the shell so that it arrives as one argument. A quote inside closes the string,
// adds an escaped quote and reopens it: it's becomes 'it'\''s'. An empty identifier becomes '' and
// so is not lost from the command line.
std::string quoted(const std::string &s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}
#endif

// Exit status of the command; its standard error goes to `errors`.
int run(const std::vector<std::string> &argv, const fs::path &errors) {
#ifdef _WIN32
  (void)argv;
  (void)errors;
  return -1;
#else
  std::string command;
  for (const std::string &a : argv) command += quoted(a) + " ";
  command += "</dev/null >/dev/null 2>" + quoted(errors.string());
  const int status = std::system(command.c_str());
  // If the shell did not exit normally the result is -1, which equals none of the statuses the
  // tests expect.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// The Fortran host takes its arguments by position, so an absent site or period date is sent as
// "-" to keep the later ones in place. Identifiers come last because their number varies.
std::vector<std::string> fortran_arguments(const host_call &c, const fs::path &file,
                                           const fs::path &out) {
  std::vector<std::string> a{fortran_host,
                             file.string(),
                             out.string(),
                             c.by,
                             std::to_string(c.name_words),
                             std::to_string(c.page_length),
                             c.site_id.value_or("-"),
                             c.file_first,
                             c.file_last,
                             c.from ? c.from : "-",
                             c.to ? c.to : "-"};
  a.insert(a.end(), c.ids.begin(), c.ids.end());
  return a;
}

// Says the same as fortran_arguments in the tool's options. What is absent from the call is left
// out here rather than sent as "-", and the two dates of the file period are joined by a colon. A
// new host_call field has to be added to both functions, or the hosts would no longer be given the
// same call.
std::vector<std::string> report_tool_arguments(const host_call &c, const fs::path &file,
                                               const fs::path &out) {
  std::vector<std::string> a{report_tool,
                             file.string(),
                             "--by",
                             c.by,
                             "--name-words",
                             std::to_string(c.name_words),
                             "--page-length",
                             std::to_string(c.page_length),
                             "--file-period",
                             std::string(c.file_first) + ":" + c.file_last,
                             "-o",
                             out.string(),
                             "--quiet"};
  if (c.from) a.insert(a.end(), {"--from", c.from, "--to", c.to});
  if (c.site_id) a.insert(a.end(), {"--site-id", *c.site_id});
  // One option per identifier, in the order of the call, which is also the order the Fortran host
  // receives. An empty identifier is still passed, as an empty argument.
  for (const std::string &id : c.ids) a.insert(a.end(), {"--id", id});
  return a;
}

// Binary mode keeps the bytes as written, which the byte-for-byte comparison needs. A file that
// cannot be opened reads as empty text.
std::string contents(const fs::path &p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Empty when equal; else the first line that differs.
std::string first_difference(const std::string &fortran, const std::string &tool) {
  // Past this point the texts differ, and the loop ends at the latest when one stream runs out. If
  // only a final newline differs, getline gives equal lines to the end, and the message shows
  // "(end)" for both hosts.
  if (fortran == tool) return {};
  std::istringstream a(fortran), b(tool);
  std::string la, lb;
  for (int line = 1;; ++line) {
    const bool more_a = static_cast<bool>(std::getline(a, la));
    const bool more_b = static_cast<bool>(std::getline(b, lb));
    if (!more_a || !more_b || la != lb) {
      return "line " + std::to_string(line) +
             ":\n  fortran host: " + (more_a ? "\"" + la + "\"" : "(end)") +
             "\n  zacc-report:  " + (more_b ? "\"" + lb + "\"" : "(end)");
    }
  }
}

std::size_t occurrences(const std::string &text, const std::string &what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Gives each test its own scratch directory and the means to run both hosts on one call. The skips
// in SetUp return before dir_ is set, so TearDown has to allow for an empty path.
class FortranHost : public testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    GTEST_SKIP() << "the hosts are run through a POSIX shell";
#else
    if (fortran_host.empty()) GTEST_SKIP() << "built without a Fortran compiler";
    if (report_tool.empty()) GTEST_SKIP() << "built without the tools";
    // Neither host may take a site identifier from the environment.
    unsetenv("ZACC_SITE_ID");
    // Parameterized tests have a slash in their name, which would make a nested directory, so it
    // is replaced. The process id keeps test processes running at the same time apart.
    const auto *test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->name());
    for (char &c : name)
      if (c == '/') c = '_';
    dir_ =
        fs::temp_directory_path() / ("zacc_fortran_host_" + std::to_string(getpid()) + "_" + name);
#endif
    // Clears what an earlier process with the same id may have left behind, so old reports cannot
    // be compared by mistake.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // After a failure the directory stays, with the accounting file, both sets of reports and the
    // captured error output.
    if (!dir_.empty() && !HasFailure()) fs::remove_all(dir_);
  }

  // Runs both hosts with `c` on `file`; both must end with `status`, and
  // their reports must be the same.
  void expect_same_reports(const host_call &c, const fs::path &file, int status) {
    const fs::path fortran_out = dir_ / "fortran", tool_out = dir_ / "tool";
    // Only the Fortran host's directory is made beforehand; the tool is given a path that does not
    // exist yet.
    fs::create_directories(fortran_out);
    // EXPECT rather than ASSERT, so a wrong status from one host still lets the other run and the
    // reports be compared. The captured error output is added to the failure message.
    EXPECT_EQ(run(fortran_arguments(c, file, fortran_out), dir_ / "fortran.err"), status)
        << contents(dir_ / "fortran.err");
    EXPECT_EQ(run(report_tool_arguments(c, file, tool_out), dir_ / "tool.err"), status)
        << contents(dir_ / "tool.err");
    for (const char *report : report_files) {
      EXPECT_EQ(first_difference(contents(fortran_out / report), contents(tool_out / report)), "")
          << report;
    }
  }

  fs::path dir_;
};

// ---- The same call from both hosts ------------------------------------------

class SameCall : public FortranHost, public testing::WithParamInterface<host_call> {};

TEST_P(SameCall, WritesTheSameReports) {
  const host_call &c = GetParam();
  const fs::path file = dir_ / "runs.acct";
  ASSERT_TRUE(zacc::tools::write_file(file.string(), sample_file()));
  expect_same_reports(c, file, 0);

  // Not two equally wrong outputs: every identifier was processed, each
  // with its run log, and the site reached the headers through DMS_TINFO.
  const fs::path out = dir_ / "fortran";
  // The count covers identifiers without any matching run too, such as NOSUCH, and is 0 for the
  // call without identifiers.
  EXPECT_EQ(occurrences(contents(out / "progress.txt"), "PROCESSING ID NO "), c.ids.size());
  EXPECT_EQ(contents(out / "detail.txt").empty(), c.ids.empty());
  const std::string summary = contents(out / "summary.txt");
  ASSERT_FALSE(summary.empty());
  if (c.site_id) {
    // Only the first six characters of the site are looked for: "SITE420000000000" must show as
    // "SITE42", and a shorter one such as "S" is searched for whole.
    EXPECT_NE(summary.find("FOR SITEID: " + c.site_id->substr(0, 6)), std::string::npos);
  }
}

// Each row varies several settings at once: the kind of identifier, name words, page length, site
// length and period. The sample runs fall in 2023 and 2024, so the 2030 period of the last row
// matches none of them, in line with its empty identifier list. Rows with nullptr dates leave the
// period test out in both hosts.
const host_call same_calls[] = {
    {"AccountsOnShortPages",
     "account",
     2,
     20,
     "PLANT-A",
     "2023-01-01",
     "2024-12-31",
     "2023-03-01",
     "2024-06-30",
     {"ACCT0002", "ACCT0001", "NOSUCH", ""}},
    {"LogonPrefixWithoutPeriod",
     "logon",
     1,
     60,
     "SITE420000000000",
     "2023-01-01",
     "2024-12-31",
     nullptr,
     nullptr,
     {"ALPHA1", "BETA"}},
    {"ProjectNamesEveryEntryOnItsOwnPage",
     "project-name",
     8,
     0,
     std::nullopt,
     "2023-01-01",
     "2024-12-31",
     "2023-01-01",
     "2024-12-31",
     {"BIG PLANT STUDY", "COLUMN REVAMP"}},
    {"UserNamesByTheirFirstWords",
     "user",
     3,
     7,
     "S",
     "2022-06-01",
     "2025-05-31",
     "2024-01-01",
     "2024-12-31",
     {"JANE Q ENGINEER", "JOHN DOE", "J SMITH"}},
    {"BlankProjectId",
     "project",
     2,
     60,
     "SIXTEEN-CHARS-ID",
     "2023-01-01",
     "2024-12-31",
     "2023-01-01",
     "2024-12-31",
     {"", "PRJ1"}},
    {"EveryRecordWithNoNameWords",
     "account",
     0,
     40,
     "ALL",
     "2023-01-01",
     "2024-12-31",
     nullptr,
     nullptr,
     {"ANYTHING"}},
    {"NoIdentifiers",
     "account",
     2,
     60,
     "EMPTY",
     "2023-01-01",
     "2024-12-31",
     "2030-01-01",
     "2030-12-31",
     {}},
};

INSTANTIATE_TEST_SUITE_P(Calls, SameCall, testing::ValuesIn(same_calls),
                         [](const testing::TestParamInfo<host_call> &info) {
                           return std::string(info.param.name);
                         });

// Twelve runs, then `tail` as raw bytes.
void write_runs_then(const fs::path &file, std::span<const unsigned char> tail) {
  // The tail goes in through write_raw, after the last framed record, so the twelve runs before it
  // stay readable. A failed ASSERT here leaves only this helper, not the test that called it.
  std::FILE *out = std::fopen(file.string().c_str(), "wb");
  ASSERT_NE(out, nullptr);
  zacc::tools::framing_writer writer(out);
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(writer.write(run_record(i).bytes()));
  ASSERT_TRUE(writer.write_raw(tail));
  // Buffered bytes may reach the disk only on closing, so a failed close would mean an incomplete
  // test file.
  ASSERT_EQ(std::fclose(out), 0);
}

// Shared by the two tests of broken file ends. It is not a test parameter, so its name can stay
// empty, and without a period the dates of the twelve runs do not matter.
const host_call two_accounts{"",           "account",    2,       60,      "PLANT-A",
                             "2023-01-01", "2024-12-31", nullptr, nullptr, {"ACCT0001", "ACCT0002"}};

TEST_F(FortranHost, DamagedFileKeepsTheReportsOfTheRecordsBeforeIt) {
  const fs::path file = dir_ / "damaged.acct";
  const unsigned char claim[] = {0xff, 0xff, 0xff, 0x7f, 'a', 'b'};  // 2 GiB at the end
  write_runs_then(file, claim);
  // Status 2 reports the damage, yet both hosts must still write the same reports.
  expect_same_reports(two_accounts, file, 2);
  EXPECT_NE(contents(dir_ / "fortran.err").find("damaged"), std::string::npos);
}

TEST_F(FortranHost, RecordBeingWrittenEndsTheFileWithoutDamage) {
  const fs::path file = dir_ / "live.acct";
  const unsigned char torn[] = {0xc0, 0x05, 0x00};  // a length marker cut short
  write_runs_then(file, torn);
  // A tail cut off in the middle of a marker counts as a file still being written, so unlike the
  // damaged file the status is 0 and the Fortran host only mentions the incomplete record.
  expect_same_reports(two_accounts, file, 0);
  EXPECT_NE(contents(dir_ / "fortran.err").find("incomplete last record at byte offset"),
            std::string::npos);
}

// ---- The Fortran host's own checks ------------------------------------------

struct refused_call {
  const char *name;
  // The words FILE and OUT stand for paths known only once the test has its directory. They are
  // replaced only where they make up the whole argument.
  std::vector<std::string> arguments;  // after the program name
  int status;
};

void PrintTo(const refused_call &c, std::ostream *os) { *os << c.name; }

class Refused : public FortranHost, public testing::WithParamInterface<refused_call> {};

TEST_P(Refused, EndsWithItsStatusAndWritesNothing) {
  const fs::path file = dir_ / "runs.acct";
  // The accounting file is valid and holds one run, so a refusal has to come from the arguments
  // under test.
  ASSERT_TRUE(zacc::tools::write_file(file.string(), {run_record(0)}));
  // Made before the run so that an empty directory afterwards shows that the host wrote no report;
  // is_empty would throw if the path were missing.
  fs::create_directories(dir_ / "out");
  std::vector<std::string> argv{fortran_host};
  for (const std::string &a : GetParam().arguments)
    argv.push_back(a == "FILE" ? file.string() : a == "OUT" ? (dir_ / "out").string() : a);
  EXPECT_EQ(run(argv, dir_ / "err"), GetParam().status);
  // The prefix shows that the message came from the host itself and not from the shell that
  // started it.
  EXPECT_NE(contents(dir_ / "err").find("zacc-fortran-host: "), std::string::npos);
  EXPECT_TRUE(fs::is_empty(dir_ / "out"));
}

// Ten arguments are the minimum, and the first row has nine. Some rows are near misses: "6O" ends
// in a letter, "2024-1-011" has the ten characters of an ISO date but the wrong grouping, and
// "ACCT00001" is nine characters long. Bad arguments end with status 1, while the last row is well
// formed and fails with 2 because its file does not exist.
const refused_call refused_calls[] = {
    {"TooFewArguments", {"FILE", "OUT", "account", "2", "60", "-", "-", "-", "-"}, 1},
    {"UnknownKind", {"FILE", "OUT", "accounts", "2", "60", "-", "-", "-", "-", "-"}, 1},
    {"NameWordsBeyondTheField", {"FILE", "OUT", "account", "3", "60", "-", "-", "-", "-", "-"}, 1},
    {"NameWordsNegative", {"FILE", "OUT", "logon", "-1", "60", "-", "-", "-", "-", "-"}, 1},
    {"PageLengthNotANumber", {"FILE", "OUT", "logon", "6", "6O", "-", "-", "-", "-", "-"}, 1},
    {"DateNotIso", {"FILE", "OUT", "user", "5", "60", "-", "1/1/2024", "-", "-", "-"}, 1},
    {"DateWithShortMonth", {"FILE", "OUT", "user", "5", "60", "-", "-", "-", "2024-1-011", "-"}, 1},
    {"IdentifierLongerThanItsField",
     {"FILE", "OUT", "account", "2", "60", "-", "-", "-", "-", "-", "ACCT00001"},
     1},
    {"MissingAccountingFile",
     {"/nonexistent/runs.acct", "OUT", "account", "2", "60", "-", "-", "-", "-", "-", "A"},
     2},
};

INSTANTIATE_TEST_SUITE_P(Arguments, Refused, testing::ValuesIn(refused_calls),
                         [](const testing::TestParamInfo<refused_call> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
