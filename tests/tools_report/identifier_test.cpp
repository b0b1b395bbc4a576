// Listed identifiers: warnings for those without records and the name
// suggested, refusal of repeats and of what the fixed columns cannot show,
// trimming, the site identifier, and identifiers from standard input.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tools_report/report_fixture.h"

namespace zacc::testing {
namespace {

using nlohmann::json;
using strings = std::vector<std::string>;
namespace acc = format;

// Runs the report tool with listed identifiers against one small accounting file and checks how
// they are matched, warned about or refused. A test calls write_accounts first, since the expected
// suggestions depend on the names it stores, then compares exit status, standard error and, under
// --dry-run, the JSON on standard output. One table drives the identifiers that are accepted but
// may match nothing, which exit 0 with a warning; the other drives what may be listed at all,
// where a refusal exits 1. Separate tests cover the site identifier from the environment and lists
// read from standard input.
class identifier_test : public report_tool_test {
 protected:
  // Accounts of the warnings' cases; B0000000 only in 2023.
  void write_accounts() {
    // The names are chosen for their distance from the identifiers in the table below: A0000000
    // and A0000001 differ in one character, so a suggestion has to pick the nearer, and XY is too
    // short to be suggested for XZ. Adding a similar name here can change an expected suggestion.
    write_accounting(
        "acct.dat",
        {account_run("A0000000", 3, 1, 2024), account_run("A0000001", 3, 2, 2024),
         account_run("XY", 3, 3, 2024), account_run("", 3, 4, 2024),
         account_run("B0000000", 6, 1, 2023), run_of(acc::f_user_name, "SMITHJOHN", 3, 5, 2024)});
  }
};

// Ends in a newline, so that several expected warnings can be joined with + into the whole of
// standard error.
std::string warning(const std::string &text) { return "zacc-report: warning: " + text + "\n"; }

// ---- Identifiers without records ---------------------------------------------

struct unmatched_case {
  const char *what;
  strings args;  // after the file
  // Compared with the whole of standard error, so "" demands a run without any warning.
  std::string expected_err;
};

// The suggestion is the nearest name found: A000001 lacks one zero of A0000001 but would need a
// second change to become A0000000. With --name-words 1 four characters count, so SMITHJANE
// matches the record of SMITHJOHN through SMIT, and the suggestion for smiley is that shortened
// SMIT. A --from date narrows the search and changes the wording to "report period", which is why
// B0000000, present only in 2023, is then missing; --file-period leaves the wording at "accounting
// file".
const unmatched_case unmatched_cases[] = {
    {"every identifier has records", {"--id", "A0000000", "--id", "", "--id", "XY"}, ""},
    {"other case first",
     {"--id", "a0000000"},
     warning("no record of account \"a0000000\" in the accounting file; did you mean "
             "\"A0000000\"?")},
    {"a character missing",
     {"--id", "A000001"},
     warning("no record of account \"A000001\" in the accounting file; did you mean "
             "\"A0000001\"?")},
    {"nothing close",
     {"--id", "NOSUCH"},
     warning("no record of account \"NOSUCH\" in the accounting file")},
    {"a short name is not guessed at",
     {"--id", "XZ"},
     warning("no record of account \"XZ\" in the accounting file")},
    {"once each in the order listed",
     {"--id", "NOSUCH", "--id", "A0000000", "--id", "a0000001"},
     warning("no record of account \"NOSUCH\" in the accounting file") +
         warning("no record of account \"a0000001\" in the accounting file; did you mean "
                 "\"A0000001\"?")},
    {"outside the report period",
     {"--id", "B0000000", "--from", "2024-01-01"},
     warning("no record of account \"B0000000\" in the report period; did you mean "
             "\"A0000000\"?")},
    {"inside the report period", {"--id", "B0000000", "--year", "2023"}, ""},
    {"given file period and identifiers",
     {"--id", "NOSUCH", "--file-period", "2024-01-01:2024-12-31"},
     warning("no record of account \"NOSUCH\" in the accounting file")},
    {"the compared words only",
     {"--by", "user", "--name-words", "1", "--id", "SMITHJANE", "--id", "smiley"},
     warning("no record of user \"smiley\" in the accounting file; did you mean \"SMIT\"?")},
    {"other kind",
     {"--by", "logon", "--id", "LOGON1"},
     warning("no record of logon \"LOGON1\" in the accounting file")},
};

class unmatched_identifier : public identifier_test,
                             public ::testing::WithParamInterface<unmatched_case> {};

TEST_P(unmatched_identifier, IsWarnedOfWithTheClosestFoundAndTheRowStays) {
  const unmatched_case &c = GetParam();
  write_accounts();
  // A dry run prints its settings as JSON on standard output, which keeps them apart from the
  // warnings on standard error.
  strings args{"acct.dat", "--dry-run"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const tool_result r = run(args);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, c.expected_err);
  // Counts the --id options rather than the warnings: the case with NOSUCH, A0000000 and a0000001
  // gives two warnings but must still report an id_count of 3.
  std::size_t listed = 0;
  for (const std::string &a : c.args) listed += a == "--id";
  EXPECT_EQ(json::parse(r.out)["id_count"], listed) << "a warned identifier keeps its row";
}

// With the file period given the survey is for the warnings alone: made
// beside the reports, or after them when one identifier is listed and its
// pass found no run of it (a run found leaves nothing to warn of). The
// warnings and --strict's status are those of the survey before the call.
TEST_P(unmatched_identifier, IsWarnedOfAlikeWhenTheFilePeriodIsGiven) {
  const unmatched_case &c = GetParam();
  write_accounts();
  for (const bool strict : {false, true}) {
    SCOPED_TRACE(strict ? "--strict" : "without --strict");
    strings args{"acct.dat", "-o", strict ? "strict" : "plain", "--quiet"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (std::find(args.begin(), args.end(), "--file-period") == args.end())
      args.insert(args.end(), {"--file-period", "2023-01-01:2024-12-31"});
    if (strict) args.push_back("--strict");
    const tool_result r = run(args);
    EXPECT_EQ(r.status, strict && !c.expected_err.empty() ? 5 : 0) << r.err;
    EXPECT_EQ(r.err, c.expected_err);
  }
}

INSTANTIATE_TEST_SUITE_P(table, unmatched_identifier, ::testing::ValuesIn(unmatched_cases),
                         by_what);

// The table above uses dry runs; here the reports are really written. The warning is expected in
// spite of --quiet.
TEST_F(identifier_test, AWarnedRunStillWritesItsReportsAndExitsZero) {
  write_accounts();
  const tool_result r = run({"acct.dat", "--id", "a0000000", "--quiet"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, warning("no record of account \"a0000000\" in the accounting file; did you "
                           "mean \"A0000000\"?"));
  // No -o is given, so the detail report is looked for in the default directory, report/.
  EXPECT_NE(read_file(at("report/detail.txt")), "");
}

// ---- What a listed identifier may be -------------------------------------------

struct listing_case {
  const char *what;
  strings args;     // after the file
  strings ids;      // as the library gets them (when accepted)
  const char *err;  // part of the refusal (when refused)
};

// Trimming comes before the other checks: "A0000000 " has nine characters and passes as eight,
// while " A00000000 " still has nine once trimmed and is refused. A tab or carriage return at the
// ends is trimmed, but a tab inside is refused. An identifier that is empty or all blanks becomes
// **BLANK*, so listing "" and **BLANK* is a repeat. Repeats are judged on the compared characters,
// hence SMITHJOHN and SMITHJANE clash under --name-words 1 but not with all words. Refusals show
// unprintable bytes as escapes such as \xc3.
const listing_case listing_cases[] = {
    {"repeated",
     {"--id", "A0000000", "--id", "A0000000"},
     {},
     "--id: identifier \"A0000000\" is listed twice (also at --id)"},
    {"repeated after trimming", {"--id", "A0000000", "--id", " A0000000 "}, {}, "listed twice"},
    {"repeated in the file",
     {"--id", "A0000000", "--ids-file", "repeat.ids"},
     {},
     "repeat.ids:2: identifier \"A0000000\" is listed twice (also at --id)"},
    {"blank twice", {"--id", "", "--id", "**BLANK*"}, {}, "\"**BLANK*\" is listed twice"},
    {"the same compared words",
     {"--by", "user", "--name-words", "1", "--id", "SMITHJOHN", "--id", "SMITHJANE"},
     {},
     "--id: identifier \"SMITHJANE\" is the same as \"SMITHJOHN\" (at --id) in the first 4 "
     "characters, which are all that --name-words 1 compares"},
    {"no compared words",
     {"--name-words", "0", "--id", "A", "--id", "B"},
     {},
     "with --name-words 0 every identifier matches every record"},
    {"other case is another identifier",
     {"--id", "A0000000", "--id", "a0000000"},
     {"A0000000", "a0000000"},
     nullptr},
    {"different beyond the compared words are apart with all words",
     {"--by", "user", "--id", "SMITHJOHN", "--id", "SMITHJANE"},
     {"SMITHJOHN", "SMITHJANE"},
     nullptr},
    {"blanks trimmed", {"--id", " A0000000 ", "--id", "\tXY\r"}, {"A0000000", "XY"}, nullptr},
    {"full width with a trailing blank", {"--id", "A0000000 "}, {"A0000000"}, nullptr},
    {"only blanks", {"--id", "   "}, {"**BLANK*"}, nullptr},
    {"inner blank", {"--by", "user", "--id", "J SMITH"}, {"J SMITH"}, nullptr},
    {"tab inside",
     {"--id", "A\tB"},
     {},
     "--id: identifier \"A\\tB\" holds a tab; the report's fixed columns show only printable "
     "ASCII characters"},
    {"non-ASCII",
     {"--id", "CAF\xc3\xa9"},
     {},
     "identifier \"CAF\\xc3\\xa9\" holds a non-ASCII character (byte \\xc3)"},
    {"control character", {"--id", "A\x01"}, {}, "holds the control character \\x01"},
    {"delete", {"--id", "A\x7f"}, {}, "holds the control character \\x7f"},
    {"tab inside a file line",
     {"--ids-file", "tab.ids"},
     {},
     "tab.ids:3: identifier \"X\\tY\" holds a tab"},
    {"too long after trimming",
     {"--id", " A00000000 "},
     {},
     "--id: identifier \"A00000000\" is longer than 8 characters"},
    {"site of sixteen", {"--site-id", "SIXTEEN-CHARS-ID"}, {}, nullptr},
    {"site too long",
     {"--site-id", "SEVENTEEN-CHARSID"},
     {},
     "--site-id: site identifier \"SEVENTEEN-CHARSID\" is longer than 16 characters"},
    {"site with a tab",
     {"--site-id", "A\tB"},
     {},
     "--site-id: site identifier \"A\\tB\" holds a tab"},
    {"site non-ASCII", {"--site-id", "S\xc3\xa9"}, {}, "holds a non-ASCII character"},
};

class identifier_listing : public identifier_test,
                           public ::testing::WithParamInterface<listing_case> {};

TEST_P(identifier_listing, IsTakenAsTheLibraryComparesOrRefused) {
  const listing_case &c = GetParam();
  write_accounts();
  write_text(at("repeat.ids"), "# again\nA0000000\n");
  write_text(at("tab.ids"), "A0000000\n\nX\tY\n");
  strings args{"acct.dat", "--dry-run"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  const tool_result r = run(args);
  if (c.err == nullptr) {
    EXPECT_EQ(r.status, 0) << r.err;
    // An accepted case without ids, such as the site identifier of sixteen characters, is checked
    // for its exit status alone.
    if (!c.ids.empty()) {
      EXPECT_EQ(json::parse(r.out)["ids"], json(c.ids));
    }
    return;
  }
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "");
  // The first newline must also be the last character. An empty message would pass this
  // comparison, because both sides become npos; the search for c.err below is what demands a text.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "one line: " << r.err;
  EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(table, identifier_listing, ::testing::ValuesIn(listing_cases), by_what);

// The value has 20 characters against the limit of 16, and the message must name the variable
// instead of --site-id, so that the user knows where to correct it.
TEST_F(identifier_test, ASiteIdentifierFromTheEnvironmentIsHeldToTheSameRules) {
  write_accounts();
  run_options o;
  o.env.emplace_back("ZACC_SITE_ID", "A-SITE-NAME-TOO-LONG");
  const tool_result r = run({"acct.dat", "--dry-run"}, o);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("ZACC_SITE_ID: site identifier \"A-SITE-NAME-TOO-LONG\" is longer than 16"),
            std::string::npos)
      << r.err;
}

TEST_F(identifier_test, AnIdsFileOfDashIsReadFromStandardInput) {
  write_accounts();
  // The comment and the blank line are skipped and the indented A0000001 is trimmed, leaving three
  // identifiers in the order of the input.
  write_text(at("input.ids"), "# from a pipe\nXY\n  A0000001\n\nNOSUCH\n");
  run_options o;
  o.stdin_path = at("input.ids");
  const tool_result r = run({"acct.dat", "--ids-file", "-", "--dry-run"}, o);
  EXPECT_EQ(r.status, 0) << r.err;
  // NOSUCH stays in the list although it is warned of below.
  EXPECT_EQ(json::parse(r.out)["ids"], json(strings{"XY", "A0000001", "NOSUCH"}));
  EXPECT_EQ(r.err, warning("no record of account \"NOSUCH\" in the accounting file"));

  // The same options are used again with another file as input. The refusal must give "standard
  // input" and the line number where a file's name would stand.
  write_text(at("bad.ids"), "XY\nXY\n");
  o.stdin_path = at("bad.ids");
  const tool_result repeated = run({"acct.dat", "--ids-file", "-", "--dry-run"}, o);
  EXPECT_EQ(repeated.status, 1);
  EXPECT_NE(repeated.err.find("standard input:2: identifier \"XY\" is listed twice"),
            std::string::npos)
      << repeated.err;

  // Input holding nothing but a comment yields no identifier, which is refused rather than taken
  // as a run without a list.
  write_text(at("empty.ids"), "# nothing\n");
  o.stdin_path = at("empty.ids");
  EXPECT_NE(run({"acct.dat", "--ids-file", "-"}, o).err.find("standard input: no identifiers"),
            std::string::npos);
}

}  // namespace
}  // namespace zacc::testing
