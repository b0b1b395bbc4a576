// The figures' options: what is refused before anything is written, and
// that the JSON, CSV and text outputs of a run appear together or not at
// all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "figures/figures_fixture.h"
#include "html_report.h"

namespace zacc::testing {
namespace {

namespace fs = std::filesystem;

struct refusal_case {
  const char *what;
  std::vector<std::string> args;  // after the accounting file
  const char *message;
};

void PrintTo(const refusal_case &c, std::ostream *os) { *os << c.what; }

const refusal_case refusal_cases[] = {
    {"runs without tables", {"--csv-runs"}, "--csv-runs goes with --csv DIR"},
    {"the spreadsheet form without tables",
     {"--csv-for-spreadsheets"},
     "--csv-for-spreadsheets goes with --csv DIR"},
    {"no text and nothing else", {"--no-text"}, "--no-text leaves nothing to write"},
    {"no text but a text report's path",
     {"--no-text", "--json", "a.json", "--summary", "s.txt"},
     "--summary names a text report, which --no-text does not write"},
    {"no text but a choice of reports",
     {"--no-text", "--csv", "t", "--reports", "summary"},
     "--reports chooses text reports, which --no-text does not write"},
    {"two outputs on standard output",
     {"--json", "-", "--detail", "-"},
     "--detail - and --json - cannot both write to standard output"},
    {"the JSON and the page on standard output",
     {"--no-text", "--json", "-", "--html", "-"},
     "--json - and --html - cannot both write to standard output"},
    {"an empty JSON path", {"--json", ""}, "--json: empty path"},
    {"the JSON onto the accounting file",
     {"--json", "acct.dat"},
     "acct.dat: is the accounting file"},
};

class refused : public figures_test, public ::testing::WithParamInterface<refusal_case> {};

TEST_P(refused, BeforeAnythingIsWritten) {
  const refusal_case &c = GetParam();
  ASSERT_EQ(acct({"generate", "--records", "50", "--ids", "2", "-o", "acct.dat"}).status, 0);
  const auto before = fs::file_size(at("acct.dat"));
  std::vector<std::string> args{"acct.dat", "-q", "-o", "text"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const run_result r = report(args);
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");
  for (const char *left : {"text", "a.json", "t", "s.txt"})
    EXPECT_FALSE(fs::exists(at(left))) << left;
  EXPECT_EQ(fs::file_size(at("acct.dat")), before);
}

INSTANTIATE_TEST_SUITE_P(table, refused, ::testing::ValuesIn(refusal_cases), [](const auto &info) {
  std::string name;
  for (char ch : std::string(info.param.what))
    name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
});

class together : public figures_test {};

// A CSV table that cannot be a file (its name is a directory) fails the
// run: no text report, no JSON and no other table replaces what was there,
// and no temporary file is left.
TEST_F(together, AnOutputThatCannotBeWrittenLeavesEveryOtherAsItWas) {
  ASSERT_EQ(acct({"generate", "--records", "300", "--ids", "3", "-o", "acct.dat"}).status, 0);
  fs::create_directories(at("text"));
  fs::create_directories(at("csv/months.csv"));
  {
    std::ofstream(at("text/summary.txt"), std::ios::binary) << "old summary\n";
    std::ofstream(at("doc.json"), std::ios::binary) << "old\n";
  }
  const run_result r =
      report({"acct.dat", "-q", "-o", "text", "--json", "doc.json", "--csv", "csv"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("months.csv"), std::string::npos) << r.err;
  EXPECT_EQ(read_text(at("text/summary.txt")), "old summary\n");
  EXPECT_EQ(read_text(at("doc.json")), "old\n");
  EXPECT_FALSE(fs::exists(at("text/detail.txt")));
  std::vector<std::string> left;
  for (const auto &e : fs::recursive_directory_iterator(dir_))
    if (e.is_regular_file()) left.push_back(fs::relative(e.path(), dir_).generic_string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{".err", ".out", "acct.dat", "doc.json", "text/summary.txt"}));
}

// A JSON document whose writes fail once the pass is over (a full device)
// fails the run: the text reports written in the same pass are discarded.
TEST_F(together, AFailedWriteAfterThePassDiscardsTheTextReports) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  ASSERT_EQ(acct({"generate", "--records", "300", "--ids", "3", "-o", "acct.dat"}).status, 0);
  fs::create_directories(at("text"));
  std::ofstream(at("text/summary.txt"), std::ios::binary) << "old summary\n";
  const run_result r = report({"acct.dat", "-q", "-o", "text", "--json", "/dev/full"});
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_NE(r.err.find("/dev/full"), std::string::npos) << r.err;
  EXPECT_EQ(read_text(at("text/summary.txt")), "old summary\n");
  EXPECT_FALSE(fs::exists(at("text/detail.txt")));
}

// With them all writable, each is there, and the text is the text of a run
// without them.
TEST_F(together, TheTextIsTheSameWithTheFigures) {
  ASSERT_EQ(
      acct({"generate", "--records", "2000", "--ids", "5", "--seed", "9", "-o", "acct.dat"}).status,
      0);
  ASSERT_EQ(report({"acct.dat", "-q", "-o", "plain"}).status, 0);
  const run_result r = report({"acct.dat", "-q", "-o", "with", "--json", "doc.json", "--csv", "csv",
                               "--csv-runs", "--html", "page.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  for (const char *f : {"summary.txt", "detail.txt", "progress.txt", "diagnostic.txt"})
    EXPECT_EQ(read_text(at(std::string("with/") + f)), read_text(at(std::string("plain/") + f)))
        << f;
  for (const char *f :
       {"doc.json", "page.html", "csv/identifiers.csv", "csv/classes.csv",
        "csv/characteristics.csv", "csv/resources.csv", "csv/months.csv", "csv/runs.csv"})
    EXPECT_GT(fs::file_size(at(f)), 0u) << f;
}

// The page is the page of the run's whole document, though the tool gathers
// only the members the page reads.
TEST_F(together, ThePageIsThePageOfTheWholeDocument) {
  ASSERT_EQ(
      acct({"generate", "--records", "2000", "--ids", "6", "--seed", "3", "-o", "acct.dat"}).status,
      0);
  const run_result r =
      report({"acct.dat", "-q", "--no-text", "--json", "doc.json", "--html", "page.html"});
  ASSERT_EQ(r.status, 0) << r.err;
  const auto document = nlohmann::json::parse(read_text(at("doc.json")));
  EXPECT_EQ(read_text(at("page.html")), report_tool::render_html(document));
}

// The totals' runs by month are the identifiers' months added up, month by
// month and member by member, whatever threads took the pass.
TEST_F(together, TheTotalsMonthsAreTheIdentifiersMonthsAddedUp) {
  ASSERT_EQ(
      acct({"generate", "--records", "3000", "--ids", "7", "--seed", "5", "-o", "acct.dat"}).status,
      0);
  for (const char *jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    const run_result r = report({"acct.dat", "-q", "--no-text", "--json", "-", "--jobs", jobs});
    ASSERT_EQ(r.status, 0) << r.err;
    const nlohmann::json doc = nlohmann::json::parse(r.out);
    std::map<std::string, nlohmann::json> sum;  // by month ("" for no calendar date)
    for (const nlohmann::json &id : doc["identifiers"]) {
      for (const nlohmann::json &m : id["months"]) {
        nlohmann::json &s = sum[m["month"].is_null() ? "" : m["month"].get<std::string>()];
        if (s.is_null()) {
          s = m;
          continue;
        }
        for (const char *k : {"runs", "abnormal_count", "unclassified_runs"})
          s[k] = s[k].get<std::int64_t>() + m[k].get<std::int64_t>();
        for (const char *k : {"sp_cpu_seconds", "vfru_run_log", "vfru_resource_units"})
          s[k] = s[k].get<double>() + m[k].get<double>();
        for (auto &[name, runs] : s["runs_by_class"].items())
          runs = runs.get<std::int64_t>() + m["runs_by_class"][name].get<std::int64_t>();
      }
    }
    ASSERT_GT(sum.size(), 1u);
    const nlohmann::json &totals = doc["totals"]["months"];
    ASSERT_EQ(totals.size(), sum.size());
    for (const nlohmann::json &t : totals) {
      const std::string month = t["month"].is_null() ? "" : t["month"].get<std::string>();
      SCOPED_TRACE(month);
      ASSERT_TRUE(sum.count(month));
      const nlohmann::json &s = sum[month];
      for (const char *k : {"runs", "abnormal_count", "unclassified_runs", "runs_by_class"})
        EXPECT_EQ(t[k], s[k]) << k;
      for (const char *k : {"sp_cpu_seconds", "vfru_run_log", "vfru_resource_units"})
        EXPECT_NEAR(t[k].get<double>(), s[k].get<double>(),
                    1e-6 * (1 + std::abs(s[k].get<double>())))
            << k;
    }
  }
}

// The figures do not depend on how the pass was taken: through sequential
// passes, one pass on the calling thread, or one pass over worker threads
// (where each identifier's months are counted on its worker), with and
// without the rows of the runs.
TEST_F(together, TheFiguresAreTheSameWhateverThreadsTookThePass) {
  ASSERT_EQ(
      acct({"generate", "--records", "3000", "--ids", "7", "--seed", "4", "-o", "acct.dat"}).status,
      0);
  const std::vector<std::string> tables{"identifiers.csv", "classes.csv", "characteristics.csv",
                                        "resources.csv",   "months.csv",  "runs.csv"};
  std::string first_json;
  std::vector<std::string> first_tables;
  int round = 0;
  for (const bool runs : {false, true}) {
    for (const std::vector<std::string> &how :
         {std::vector<std::string>{"--engine", "sequential"}, {"--jobs", "1"}, {"--jobs", "4"}}) {
      const std::string dir = "out" + std::to_string(round++);
      std::vector<std::string> args{"acct.dat",    "-q",    "--no-text", "--json",
                                    dir + ".json", "--csv", dir};
      if (runs) args.push_back("--csv-runs");
      args.insert(args.end(), how.begin(), how.end());
      const run_result r = report(args);
      ASSERT_EQ(r.status, 0) << r.err;
      std::vector<std::string> got;
      for (const std::string &t : tables)
        got.push_back(fs::exists(at(dir + "/" + t)) ? read_text(at(dir + "/" + t)) : "");
      const std::string json = read_text(at(dir + ".json"));
      if (first_json.empty()) {
        first_json = json;
        first_tables = got;
        continue;
      }
      EXPECT_EQ(json, first_json) << how[0] << " " << how[1] << (runs ? " with runs" : "");
      for (std::size_t k = 0; k + 1 < tables.size(); ++k)
        EXPECT_EQ(got[k], first_tables[k]) << tables[k] << ", " << how[0] << " " << how[1];
    }
  }
}

}  // namespace
}  // namespace zacc::testing
