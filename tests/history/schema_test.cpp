// The schema's versions: a database of an earlier version is brought to
// the newest by the migrations in turn, keeping what it holds; a failed
// migration leaves it at its version; a newer one is refused.
#include "schema.h"

#include "history_support.h"

namespace zacc::history_test {
namespace {

class schema_test : public ::testing::TestWithParam<backend> {
 protected:
  void SetUp() override { ZACC_NEED_BACKEND(GetParam()); }
};

// The history's own steps and one more: the version after the newest adds
// a column.
std::vector<history::migration> with_version_2(bool fails = false) {
  std::vector<history::migration> steps(history::migrations().begin(), history::migrations().end());
  steps.push_back({history::schema_version, [fails](history::database &db) {
                     db.execute("ALTER TABLE runs ADD COLUMN site TEXT");
                     db.execute("UPDATE runs SET site = 'HERE'");
                     if (fails) db.execute("SELECT no_such_column FROM runs");
                   }});
  return steps;
}

int version(history::database &db) { return history::schema_version_of(db); }

TEST_P(schema_test, EachEarlierVersionIsMigratedToTheNewest) {
  // Every version from the empty database up: made by the steps before
  // it, then brought to the newest.
  const auto steps = with_version_2();
  for (int from = 0; from < static_cast<int>(steps.size()); ++from) {
    SCOPED_TRACE("from version " + std::to_string(from));
    scratch_dir dir;
    test_database db(GetParam(), dir);
    write_bytes(dir.file("a"), framed(runs(4)));
    if (from == history::schema_version) {
      ASSERT_EQ(load(dir, db, {dir.file("a")}).status, 0);
    } else if (from > 0) {
      // An earlier version as its own steps made it.
      const auto h = db.open();
      h->begin();
      history::prepare_schema(*h, std::span(steps).first(static_cast<std::size_t>(from)));
      h->commit();
    }
    {
      const auto h = db.open();
      h->begin();
      const int had = history::prepare_schema(*h, steps);
      h->commit();
      EXPECT_EQ(had, from);
      EXPECT_EQ(version(*h), static_cast<int>(steps.size()));
    }
    const auto h = db.open();
    EXPECT_EQ(h->query("SELECT count(*) FROM runs WHERE site = 'HERE'").rows[0][0].i,
              from == history::schema_version ? 4 : 0);
    // Version 2's index of the records without a calendar date.
    EXPECT_EQ(h->query(db.kind() == backend::sqlite
                           ? "SELECT count(*) FROM sqlite_schema WHERE name = 'runs_undated'"
                           : "SELECT count(*) FROM pg_indexes WHERE indexname = 'runs_undated'")
                  .rows[0][0]
                  .i,
              1);
    // Now newer than the tool: refused.
    const run_result r = load(dir, db, {dir.file("a")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("newer"), std::string::npos) << r.err;
  }
}

TEST_P(schema_test, AFailedMigrationLeavesTheVersionItHad) {
  scratch_dir dir;
  test_database db(GetParam(), dir);
  write_bytes(dir.file("a"), framed(runs(4)));
  ASSERT_EQ(load(dir, db, {dir.file("a")}).status, 0);
  const std::string before = db.state();
  {
    const auto h = db.open();
    h->begin();
    EXPECT_THROW(history::prepare_schema(*h, with_version_2(true)), history::database_error);
    h->rollback();
  }
  const auto h = db.open();
  EXPECT_EQ(version(*h), history::schema_version);
  EXPECT_EQ(db.state(), before);
  EXPECT_EQ(load(dir, db, {dir.file("a")}).status, 0);
}

TEST(schema, EveryColumnIsDocumented) {
  const std::string doc = read_text(std::string(ZACC_SOURCE_DIR) + "/docs/history.md");
  for (const history::column &c : history::run_columns())
    EXPECT_NE(doc.find("| `" + c.name + "` |"), std::string::npos) << c.name;
  for (const std::string &v : history::view_names())
    EXPECT_NE(doc.find("`" + v + "`"), std::string::npos) << v;
}

INSTANTIATE_TEST_SUITE_P(both, schema_test, ::testing::Values(backend::sqlite, backend::postgresql),
                         backend_name);

}  // namespace
}  // namespace zacc::history_test
