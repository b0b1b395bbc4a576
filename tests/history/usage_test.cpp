// zacc-acct usage --db against both databases: the figures of the rows a
// question selects through the indexes are those of usage over the files,
// and the selection is read through an index, never the whole table.
#include <random>

#include "adversarial_records.h"
#include "history_selection.h"
#include "history_support.h"

namespace zacc::history_test {
namespace {

class usage_test : public ::testing::TestWithParam<backend> {
 protected:
  void SetUp() override { ZACC_NEED_BACKEND(GetParam()); }
};

// `usage -P` with `args` over `files` and over the history `db`: both
// succeed and say the same, which `out` is given.
void expect_history_says_what_files_say(const scratch_dir &dir, const test_database &db,
                                        const std::vector<std::string> &files,
                                        const std::vector<std::string> &args,
                                        const std::string &what, std::string &out) {
  std::vector<std::string> over_files = {"usage", "-P"};
  over_files.insert(over_files.end(), files.begin(), files.end());
  over_files.insert(over_files.end(), args.begin(), args.end());
  std::vector<std::string> over_history = {"usage", "-P", "--db", db.target()};
  over_history.insert(over_history.end(), args.begin(), args.end());
  const run_result a = run_tool(dir, over_files);
  const run_result b = run_tool(dir, over_history);
  ASSERT_EQ(a.status, 0) << what << a.err;
  ASSERT_EQ(b.status, 0) << what << b.err;
  EXPECT_EQ(a.out, b.out) << what;
  out = a.out;
}

TEST_P(usage_test, FiguresOfTheHistoryAreThoseOfTheFiles) {
  const scratch_dir dir;
  const test_database db(GetParam(), dir);
  std::mt19937_64 rng(20270103);
  std::vector<std::string> files;
  for (int k = 0; k < 3; ++k) {
    files.push_back(dir.file("f" + std::to_string(k) + ".acct"));
    write_bytes(files.back(),
                framed(adversarial_records(rng, 200 + static_cast<int>(rng() % 100))));
  }
  const run_result loaded = load(dir, db, files);
  ASSERT_EQ(loaded.status, 0) << loaded.err;

  const std::vector<std::vector<std::string>> questions = {
      {},
      {"--by", "logon,account", "--per", "month"},
      {"--month", "1999-06", "--by", "user"},
      {"--from", "1998-03-10", "--to", "1999-02-01", "--per", "week"},
      {"--year", "2000", "--account", "ACC1,ACC1XY", "--by", "account,user"},
      {"--by", "project", "--logon", "ACC2,", "--per", "quarter"},
      {"--by", "project", "--month", "1998-07", "--user", "ACC3"},
      {"--by", "project-name", "--project", "ACC1", "--from", "1999-01-01"},
      {"--to", "1998-12-31", "--by", "user,project"},
  };
  for (const auto &q : questions) {
    std::string what;
    for (const std::string &a : q) what += a + " ";
    std::vector<std::string> args = {"-j", "1"};
    args.insert(args.end(), q.begin(), q.end());
    std::string out;
    expect_history_says_what_files_say(dir, db, files, args, what, out);
    EXPECT_GT(lines_of(out).size(), 1u) << what;
  }
}

// A file that begins with a record shorter than the layout: the fields it
// leaves are those the file before it left, as a pass over both reads them.
TEST_P(usage_test, AFileThatBeginsShortTakesFromTheFileBefore) {
  const scratch_dir dir;
  const test_database db(GetParam(), dir);
  std::vector<tools::record_builder> second = runs(3, 40);
  tools::record_builder cut = tools::full_record(2, 3, 2024);
  cut.text(format::f_logon_id, "CUT").integer(format::f_sp_ran, 1);
  cut.resize(48);  // the logon ID alone
  second.insert(second.begin(), cut);
  write_bytes(dir.file("a"), framed(runs(5)));
  write_bytes(dir.file("b"), framed(second));
  ASSERT_EQ(load(dir, db, {dir.file("a"), dir.file("b")}).status, 0);
  for (const char *by : {"account", "logon"}) {
    const run_result a = run_tool(dir, {"usage", "-P", dir.file("a"), dir.file("b"), "--by", by});
    const run_result b = run_tool(dir, {"usage", "-P", "--db", db.target(), "--by", by});
    ASSERT_EQ(a.status, 0) << a.err;
    ASSERT_EQ(b.status, 0) << b.err;
    EXPECT_EQ(a.out, b.out) << by;
  }
}

// The plan of each kind of question: a period, identifiers, both.
// Files loaded in the order of time lie in the table in their order: a
// period's rows are read over their span in the table. A file that grew
// after a later one was loaded has its new rows past that one's: out of
// file order, read the other way.
TEST_P(usage_test, PeriodsOfFilesLoadedInTheOrderOfTime) {
  const scratch_dir dir;
  const test_database db(GetParam(), dir);
  const std::vector<tools::record_builder> a = runs(60), b = runs(60, 60);
  write_bytes(dir.file("a"), framed(std::vector(a.begin(), a.begin() + 40)));
  ASSERT_EQ(load(dir, db, {dir.file("a")}).status, 0);
  write_bytes(dir.file("b"), framed(b));
  ASSERT_EQ(load(dir, db, {dir.file("b")}).status, 0);
  const std::vector<std::vector<std::string>> periods = {
      {"--month", "2024-01"},
      {"--month", "2024-03"},
      {"--from", "2024-02-15", "--to", "2024-04-10"},
      {"--year", "2024"},
  };
  for (const bool grown : {false, true}) {
    SCOPED_TRACE(grown ? "a grown after b" : "in the order of time");
    if (grown) {
      write_bytes(dir.file("a"), framed(a));
      ASSERT_EQ(load(dir, db, {dir.file("a")}).status, 0);
    }
    for (const auto &p : periods) {
      std::vector<std::string> args = {"--by", "account,user"};
      args.insert(args.end(), p.begin(), p.end());
      std::string out;
      expect_history_says_what_files_say(dir, db, {dir.file("a"), dir.file("b")}, args,
                                         p[0] + " " + p[1], out);
      EXPECT_GT(lines_of(out).size(), 2u) << p[0] << " " << p[1];
    }
  }
}

// Date fields the calendar has not, whose date key still falls inside a
// period, or past its year, or wraps round: each run counts where the
// pass over the file counts it, once; with a few such fields and with
// many.
TEST_P(usage_test, RunsOfOddDateFieldsCountWhereTheirKeysFall) {
  struct date {
    std::int64_t month, day, year;
  };
  const std::vector<date> odd = {
      {6, 15, 1999},                    // a calendar day, for company
      {112, 5, 1998},                   // key 19991205: December 1999
      {0, 1105, 1999},                  // key 19991105: November 1999
      {7, -5, 1999},                    // key 19990695: after June, before July
      {13, 40, 1999},                   // key 19991340: past December, inside 1999
      {150, 1, 1999},                   // key 20005001: in no period of 1999
      {0, 19992217, 1844674407370955},  // wraps round to 19990601
      {-1, 0, 2000},                    // key 19999900
      {6, 31, 1999},                    // no such day: key 19990631
  };
  const std::vector<date> many = [&] {
    std::vector<date> v = odd;
    for (std::int64_t k = 0; k < 80; ++k) v.push_back({100 + k, 7, 1998});
    return v;
  }();
  for (const std::vector<date> *dates : {&odd, &many}) {
    SCOPED_TRACE(std::to_string(dates->size()) + " odd dates");
    const scratch_dir dir;
    const test_database db(GetParam(), dir);
    std::vector<tools::record_builder> records = runs(40);
    for (std::size_t k = 0; k < dates->size(); ++k) {
      const date &d = (*dates)[k];
      tools::record_builder r = tools::full_record(d.month, d.day, d.year);
      r.text(format::f_account_no, "ODD" + std::to_string(k % 3)).integer(format::f_sp_ran, 1);
      r.real(format::f_sp_cpu_seconds, 2.0 + static_cast<double>(k));
      records.insert(records.begin() + static_cast<std::ptrdiff_t>(k % 40), r);
    }
    write_bytes(dir.file("odd.acct"), framed(records));
    ASSERT_EQ(load(dir, db, {dir.file("odd.acct")}).status, 0);
    const std::vector<std::vector<std::string>> periods = {
        {"--year", "1999"},
        {"--month", "1999-06"},
        {"--month", "1999-11"},
        {"--month", "1999-12"},
        {"--from", "1999-06-01", "--to", "1999-07-01"},
        {"--from", "1999-12-01"},
        {"--to", "1999-06-01"},
    };
    for (const auto &p : periods) {
      std::vector<std::string> args = {"--by", "account"};
      args.insert(args.end(), p.begin(), p.end());
      std::string out;
      expect_history_says_what_files_say(dir, db, {dir.file("odd.acct")}, args, p[0] + " " + p[1],
                                         out);
      EXPECT_NE(out.find("ODD"), std::string::npos) << p[0] << " " << p[1] << "\n" << out;
    }
  }
}

TEST_P(usage_test, TheSelectionIsReadThroughTheIndexes) {
  const scratch_dir dir;
  const test_database db(GetParam(), dir);
  std::mt19937_64 rng(5);
  write_bytes(dir.file("runs.acct"), framed(adversarial_records(rng, 400)));
  ASSERT_EQ(load(dir, db, {dir.file("runs.acct")}).status, 0);
  struct question {
    history::selection_request asked;
    std::string index;
  };
  const std::vector<question> questions = {
      {{"1999-06-01", "1999-06-30", {}, false}, "runs_run_date"},
      {{"1999-06-01", "", {}, false}, "runs_run_date"},
      {{"", "", {{2, {"ACC1", "ACC2"}}}, false}, "runs_account_no"},
      {{"", "", {{5, {"ACC3"}}}, true}, "runs_user_name"},
      {{"1998-01-01", "1998-12-31", {{1, {"ACC1"}}}, false}, "runs_"},
  };
  const auto conn = db.open();
  // A table this small would be read whole by PostgreSQL's choice: with
  // whole reads made dear, a plan that still has one has no index to use.
  if (db.kind() == backend::postgresql) conn->execute("SET enable_seqscan = off");
  for (const question &q : questions) {
    std::vector<std::string> texts;
    const std::string sql = history::selection_sql(q.asked, texts);
    std::vector<history::value> params;
    for (const std::string &t : texts) params.push_back({history::value::text, 0, 0, t});
    for (std::size_t k = 0; q.asked.project_rule && k < 2; ++k)
      params[params.size() - 1 - k] = {history::value::integer, 0, 0, {}};
    const std::string explain = db.kind() == backend::sqlite ? "EXPLAIN QUERY PLAN " : "EXPLAIN ";
    std::string plan;
    for (const auto &row : conn->query(explain + sql, params).rows)
      for (const history::value &v : row)
        if (v.kind == history::value::text) plan += std::string(v.s) + "\n";
    if (!q.asked.from.empty()) {
      // The records without a calendar date: their own indexes, read
      // alone, those of the period's years and those of odd fields.
      const history::value years[] = {{history::value::integer, 1999, 0, {}},
                                      {history::value::integer, 1999, 0, {}}};
      for (const auto &[sql, index] :
           {std::pair{history::undated_sql(conn->kind()), "runs_undated"},
            std::pair{history::odd_dates_sql(conn->kind()), "runs_odd_dates"},
            std::pair{history::odd_dates_sql(conn->kind(), true), "runs_odd_dates"}}) {
        std::string undated;
        const std::span<const history::value> params = index == std::string("runs_undated")
                                                           ? std::span<const history::value>(years)
                                                           : std::span<const history::value>();
        for (const auto &row : conn->query(explain + sql, params).rows)
          for (const history::value &v : row)
            if (v.kind == history::value::text) undated += std::string(v.s) + "\n";
        EXPECT_NE(undated.find(index), std::string::npos) << undated;
      }
    }
    EXPECT_NE(plan.find(q.index), std::string::npos) << sql << "\n" << plan;
    EXPECT_EQ(plan.find(db.kind() == backend::sqlite ? "SCAN runs\n" : "Seq Scan"),
              std::string::npos)
        << sql << "\n"
        << plan;
  }
}

INSTANTIATE_TEST_SUITE_P(databases, usage_test,
                         ::testing::Values(backend::sqlite, backend::postgresql), backend_name);

}  // namespace
}  // namespace zacc::history_test
