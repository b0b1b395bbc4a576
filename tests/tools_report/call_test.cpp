// The call the tool makes, as --dry-run shows it: identifiers found or
// given, dates, name words, header words and units.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

using nlohmann::json;
using strings = std::vector<std::string>;
namespace acc = format;

// Runs the report tool on small accounting files and compares the library call it prints as JSON
// with the expected one. Most tests write their records first and then read the call through
// planned_call; a test that also checks warnings uses run and parses the output itself. Dates are
// compared as month, day, year, the order triple gives them. The acrcom words are checked by
// index: 0 is the accounting unit, 1, 2, 3 and 8 the units of the diagnostic, summary, detail and
// progress reports, and 10 the page length.
json triple(std::int64_t m, std::int64_t d, std::int64_t y) { return json::array({m, d, y}); }

class planned_call_test : public report_tool_test {};

TEST_F(planned_call_test, DefaultsFindTheIdentifiersSortedAndTheFilePeriod) {
  write_sample();
  const json call = planned_call({"acct.dat"});
  EXPECT_EQ(call["id_kind"], 2);
  EXPECT_EQ(call["name_words"], 2);
  // A blank identifier is shown as **BLANK* and comes first, because '*' sorts before the letters
  // in ASCII.
  EXPECT_EQ(call["ids"], json(strings{"**BLANK*", "A", "B", "C"}));
  EXPECT_EQ(call["id_count"], 4);
  // Positions in id_order count from 1, not from 0.
  EXPECT_EQ(call["id_order"], json({1, 2, 3, 4}));
  EXPECT_EQ(call["id_selected"], json({1, 1, 1, 1}));
  EXPECT_EQ(call["file_first"], triple(12, 31, 2023));
  EXPECT_EQ(call["file_last"], triple(7, 4, 2024));
  // Three zeros mean that no report period was given; the period found in the file is kept apart
  // in file_first and file_last.
  EXPECT_EQ(call["report_from"], triple(0, 0, 0));
  EXPECT_EQ(call["report_to"], triple(0, 0, 0));
  EXPECT_EQ(call["platform"], ZACC_REPORT_PLATFORM);
  EXPECT_NE(call["version"], "");
  EXPECT_EQ(call["site"], "");
  EXPECT_EQ(files_below(dir_), strings{"acct.dat"}) << "a dry run writes nothing";
}

TEST_F(planned_call_test, TheFiguresInFullAreListedAndNotWritten) {
  write_sample();
  const json call = planned_call({"acct.dat", "--json", "doc.json", "--csv", "tables", "--csv-runs",
                                  "--html", "page.html", "--no-text"});
  // With --no-text no report is planned, and the figure files have a list of their own, so this
  // one is empty.
  EXPECT_EQ(call["outputs"], json::array());
  // The path is joined by the filesystem library so that its separator matches what the tool
  // prints on this platform.
  const auto in_tables = [](const char *f) {
    return (std::filesystem::path("tables") / f).string();
  };
  // The list has a fixed order, not that of the command line: page.html comes before the tables
  // although --html was given after --csv.
  EXPECT_EQ(
      call["figure_outputs"],
      json(strings{"doc.json", "page.html", in_tables("identifiers.csv"), in_tables("classes.csv"),
                   in_tables("characteristics.csv"), in_tables("resources.csv"),
                   in_tables("months.csv"), in_tables("runs.csv")}));
  EXPECT_EQ(files_below(dir_), strings{"acct.dat"}) << "a dry run writes nothing";
}

TEST_F(planned_call_test, EachReportHasItsOwnUnitInItsWord) {
  write_sample();
  const json call = planned_call({"acct.dat", "-o", "out"});
  const json &acrcom = call["acrcom"];
  ASSERT_EQ(acrcom.size(), 12u);
  EXPECT_EQ(acrcom[10], 60) << "page length";
  // Named in the system's own spelling.
  const std::pair<const char *, int> words[] = {
      {"summary.txt", 2}, {"detail.txt", 3}, {"progress.txt", 8}, {"diagnostic.txt", 1}};
  ASSERT_EQ(call["outputs"].size(), 4u);
  for (const auto &[path, word] : words) {
    // Outputs are looked up by path, so their order does not matter here. Without the flag, a path
    // missing from the list would pass unnoticed, as no comparison would run.
    bool found = false;
    for (const json &u : call["outputs"])
      if (u["path"] == (std::filesystem::path("out") / path).string()) {
        EXPECT_EQ(acrcom[word], u["unit"]) << path;
        found = true;
      }
    EXPECT_TRUE(found) << path;
  }
  for (int w : {1, 2, 3, 8}) EXPECT_NE(acrcom[w], acrcom[0]) << "a report on the accounting unit";
  // The words that carry neither a unit nor the page length must stay zero.
  for (int w : {4, 5, 6, 7, 9, 11}) EXPECT_EQ(acrcom[w], 0) << w;
}

TEST_F(planned_call_test, ReportPeriodLimitsTheIdentifiersFoundEndsIncluded) {
  // A and B lie exactly on the first and last day of the period, C and D one day outside it, so an
  // end treated as excluded, or a day too many, changes the list.
  write_accounting("acct.dat", {account_run("A", 1, 1, 2024), account_run("B", 3, 31, 2024),
                                account_run("C", 12, 31, 2023), account_run("D", 4, 1, 2024)});
  const json call = planned_call({"acct.dat", "--from", "2024-01-01", "--to", "3/31/2024"});
  EXPECT_EQ(call["ids"], json(strings{"A", "B"}));
  EXPECT_EQ(call["report_from"], triple(1, 1, 2024));
  EXPECT_EQ(call["report_to"], triple(3, 31, 2024));
  EXPECT_EQ(call["file_first"], triple(12, 31, 2023))
      << "the file period ignores the report period";
  EXPECT_EQ(call["file_last"], triple(4, 1, 2024));
}

// One row is one run of the tool: in_records holds the value of field in each record, in file
// order, and expected the sorted list without duplicates. Identifiers are compared in words of
// four characters, so with one word "ABCDXY" and "ABCDEF" are both "ABCD", and with two words
// "SMITHJOHN" becomes "SMITHJOH". With zero words nothing tells records apart, and a single
// **BLANK* is left.
struct discovery_case {
  const char *what;
  const char *by;
  const char *name_words;  // nullptr: the default
  acc::full_field field;
  strings in_records;
  strings expected;
};

// clang-format off
const discovery_case discovery_cases[] = {
    {"whole logon IDs", "logon", nullptr, acc::f_logon_id,
     {"WXYZ", "ABCDXY", "ABCDEF"}, {"ABCDEF", "ABCDXY", "WXYZ"}},
    {"first logon word", "logon", "1", acc::f_logon_id,
     {"WXYZ", "ABCDXY", "ABCDEF"}, {"ABCD", "WXYZ"}},
    {"blank first word", "logon", "1", acc::f_logon_id,
     {"    ABCD", "ZZ"}, {"**BLANK*", "ZZ"}},
    {"no words compared", "account", "0", acc::f_account_no,
     {"A", "B"}, {"**BLANK*"}},
    {"project IDs", "project", nullptr, acc::f_project_id,
     {"P2", "P1", "P2"}, {"P1", "P2"}},
    {"project names", "project-name", nullptr, acc::f_project_name,
     {"ZETA", "", "ALPHA"}, {"**BLANK*", "ALPHA", "ZETA"}},
    {"two user name words", "user", "2", acc::f_user_name,
     {"SMITHJOHN", "SMITHJANE", "JONES"}, {"JONES", "SMITHJAN", "SMITHJOH"}},
};
// clang-format on

class discovery : public report_tool_test, public ::testing::WithParamInterface<discovery_case> {};

TEST_P(discovery, OnlyTheComparedWordsTellIdentifiersApart) {
  const discovery_case &c = GetParam();
  std::vector<tools::record_builder> records;
  // All records share one date, so only the identifier field can make a difference.
  for (const std::string &id : c.in_records) records.push_back(run_of(c.field, id, 6, 1, 2024));
  write_accounting("acct.dat", records);
  strings args{"acct.dat", "--by", c.by};
  // A null pointer leaves the option out, which tests the default width of that kind; the text "0"
  // is a width like any other.
  if (c.name_words) args.insert(args.end(), {"--name-words", c.name_words});
  const json call = planned_call(args);
  EXPECT_EQ(call["ids"], json(c.expected));
}

INSTANTIATE_TEST_SUITE_P(table, discovery, ::testing::ValuesIn(discovery_cases), by_what);

TEST_F(planned_call_test, ShortRecordsNameNoIdentifierAndNoDate) {
  // The short records are dated 1990 and 2099, on either side of the full one, so counting either
  // of them would move an end of the file period.
  write_accounting("acct.dat", {tools::short_record("SHORTY", "01/01/1990", "00:00:00"),
                                run_of(acc::f_logon_id, "FULL", 5, 5, 2024),
                                tools::short_record("OTHER", "12/31/2099", "23:59:59")});
  const json call = planned_call({"acct.dat", "--by", "logon"});
  EXPECT_EQ(call["ids"], json(strings{"FULL"}));
  EXPECT_EQ(call["file_first"], triple(5, 5, 2024));
  EXPECT_EQ(call["file_last"], triple(5, 5, 2024));
}

TEST_F(planned_call_test, AFileWithoutFullRecordsGivesAnEmptyListAndNoPeriod) {
  write_accounting("acct.dat", {tools::short_record("SHORTY")});
  const json call = planned_call({"acct.dat"});
  // The list must be present and empty, and the period below is the same three zeros that stand
  // for no report period.
  EXPECT_EQ(call["ids"], json::array());
  EXPECT_EQ(call["id_count"], 0);
  EXPECT_EQ(call["file_first"], triple(0, 0, 0));
  EXPECT_EQ(call["file_last"], triple(0, 0, 0));
}

TEST_F(planned_call_test, ACutShortRecordKeepsTheFieldsItDoesNotReach) {
  // The second record ends inside user_name: like the library, the survey
  // still sees the first record's user name there.
  auto cut = run_of(acc::f_user_name, "BOB", 2, 3, 2024);
  // The cut leaves the first 8 bytes of user_name, so "BOB" is still in the record. The field is
  // not complete, though, and the name from the record before stays in force.
  cut.resize(acc::full_layout[acc::f_user_name].offset + 8);
  write_accounting("acct.dat", {run_of(acc::f_user_name, "ANN", 1, 2, 2024), cut});
  const json call = planned_call({"acct.dat", "--by", "user"});
  EXPECT_EQ(call["ids"], json(strings{"ANN"}));
  // The date lies before the cut, so the second record still extends the file period although it
  // adds no identifier.
  EXPECT_EQ(call["file_last"], triple(2, 3, 2024));
}

TEST_F(planned_call_test, GivenIdentifiersKeepTheirOrder) {
  write_sample();
  // Comment lines and empty lines are skipped, and blanks and a carriage return around a name are
  // removed, so this file gives M and A.
  write_text(at("some.ids"), "# accounts\n\n  M  \r\nA\n#B\n");
  const tool_result r =
      run({"--id", "Z", "--id", "", "acct.dat", "--ids-file", "some.ids", "--dry-run"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The sample has records for A, B, C and the blank account, so only Z and M are warned about.
  // The warnings go to standard error and leave the JSON and the exit status alone.
  EXPECT_EQ(r.err,
            "zacc-report: warning: no record of account \"Z\" in the accounting file\n"
            "zacc-report: warning: no record of account \"M\" in the accounting file\n");
  const json call = json::parse(r.out);
  // Names from --id come first and those from the file after them, unsorted. The empty --id stands
  // for the blank account.
  EXPECT_EQ(call["ids"], json(strings{"Z", "**BLANK*", "M", "A"}));
  EXPECT_EQ(call["id_order"], json({1, 2, 3, 4}));
  EXPECT_EQ(call["file_first"], triple(12, 31, 2023)) << "the file period is still found";
}

TEST_F(planned_call_test, DatesInBothFormsAndAGivenFilePeriod) {
  write_sample();
  const json call = planned_call({"acct.dat", "--from", "2/29/2024", "--to", "2024-12-31",
                                  "--file-period", "1/1/2020:2020-12-31", "--page-length", "0"});
  EXPECT_EQ(call["report_from"], triple(2, 29, 2024));
  EXPECT_EQ(call["report_to"], triple(12, 31, 2024));
  // The given period replaces the one found in the file, which would be 12/31/2023 to 7/4/2024.
  EXPECT_EQ(call["file_first"], triple(1, 1, 2020));
  EXPECT_EQ(call["file_last"], triple(12, 31, 2020));
  // Zero is passed on as a page length of its own and does not fall back to the default of 60.
  EXPECT_EQ(call["acrcom"][10], 0);
}

// A null pointer and an empty string differ here: null leaves the variable or option out, while an
// empty option is given and overrides the environment, so "ENVSITE" with "" yields "".
struct site_case {
  const char *what;
  const char *environment;  // ZACC_SITE_ID, or nullptr
  const char *option;       // --site-id, or nullptr
  const char *expected;
};

const site_case site_cases[] = {
    {"none", nullptr, nullptr, ""},
    {"environment", "ENVSITE", nullptr, "ENVSITE"},
    {"option over environment", "ENVSITE", "OPTSITE", "OPTSITE"},
    {"trailing zeros", nullptr, "ABC1230000000000", "ABC123"},  // as the library's query trims
    {"empty option", "ENVSITE", "", ""},
};

class site_identifier : public report_tool_test, public ::testing::WithParamInterface<site_case> {};

TEST_P(site_identifier, OptionThenEnvironmentThroughTheLibrary) {
  const site_case &c = GetParam();
  write_sample();
  strings args{"acct.dat"};
  // This tests the pointer, not the text, so that the row with an empty option really passes
  // --site-id.
  if (c.option) args.insert(args.end(), {"--site-id", c.option});
  run_options o;
  if (c.environment) o.env.emplace_back("ZACC_SITE_ID", c.environment);
  EXPECT_EQ(planned_call(args, o)["site"], c.expected);
}

INSTANTIATE_TEST_SUITE_P(table, site_identifier, ::testing::ValuesIn(site_cases), by_what);

TEST_F(planned_call_test, OutputsNamingOneFileShareAUnit) {
  write_sample();
  // The directory must exist for sub/../both.txt to lead back to both.txt on every platform.
  std::filesystem::create_directory(at("sub"));
  const json call = planned_call({"acct.dat", "--summary", "both.txt", "--detail",
                                  "sub/../both.txt", "--progress", "-", "--diagnostic", "-"});
  const json &acrcom = call["acrcom"];
  EXPECT_EQ(acrcom[2], acrcom[3]);
  EXPECT_EQ(acrcom[8], acrcom[1]);
  EXPECT_NE(acrcom[2], acrcom[8]);
  // Four reports end in two outputs: both.txt takes summary and detail, standard output takes
  // progress and diagnostic.
  ASSERT_EQ(call["outputs"].size(), 2u);
  EXPECT_EQ(call["outputs"][0]["reports"], json(strings{"summary", "detail"}));
  EXPECT_EQ(call["outputs"][1]["reports"], json(strings{"progress", "diagnostic"}));
}

TEST_F(planned_call_test, HardLinkedOutputsShareAUnit) {
  write_sample();
  write_text(at("x.txt"), "old\n");
  // The two names have nothing in common as text; only the file system knows that they are one
  // file, so comparing paths would give them separate units.
  std::filesystem::create_hard_link(at("x.txt"), at("y.txt"));
  const json call = planned_call({"acct.dat", "--summary", "x.txt", "--progress", "y.txt"});
  EXPECT_EQ(call["acrcom"][2], call["acrcom"][8]);
  // Summary and progress share one output, while detail and diagnostic keep their own, which makes
  // three for four reports.
  EXPECT_EQ(call["outputs"].size(), 3u);
}

}  // namespace
}  // namespace zacc::testing
