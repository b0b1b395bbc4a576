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
    std::vector<std::string> over_files = {"usage", "-P", "-j", "1"};
    over_files.insert(over_files.end(), files.begin(), files.end());
    over_files.insert(over_files.end(), q.begin(), q.end());
    std::vector<std::string> over_history = {"usage", "-P", "--db", db.target()};
    over_history.insert(over_history.end(), q.begin(), q.end());
    const run_result a = run_tool(dir, over_files);
    const run_result b = run_tool(dir, over_history);
    ASSERT_EQ(a.status, 0) << what << a.err;
    ASSERT_EQ(b.status, 0) << what << b.err;
    EXPECT_EQ(a.out, b.out) << what;
    EXPECT_GT(lines_of(a.out).size(), 1u) << what;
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
      // The records without a calendar date: their own index, read alone.
      std::string undated;
      for (const auto &row : conn->query(explain + history::undated_sql(conn->kind())).rows)
        for (const history::value &v : row)
          if (v.kind == history::value::text) undated += std::string(v.s) + "\n";
      EXPECT_NE(undated.find("runs_undated"), std::string::npos) << undated;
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
