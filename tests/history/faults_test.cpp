// A load cut off leaves the history as it was: by a signal, by a killed
// process, by a full disk, by a server that goes away. Each against the
// real database; afterwards the same load completes.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <thread>

#include "cut_load_support.h"
#include "tool_faults/fault_support.h"

namespace zacc::history_test {
namespace {

using namespace std::chrono_literals;

class cut_load : public ::testing::TestWithParam<backend> {
 protected:
  void SetUp() override { ZACC_NEED_BACKEND(GetParam()); }
};

TEST_P(cut_load, BySignalOrKillLeavesTheHistoryAsItWas) {
  for (const int sig : {SIGKILL, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    scratch_dir dir;
    fixture_files files(dir);
    test_database db(GetParam(), dir);
    ASSERT_EQ(load(dir, db, {dir.file("small")}).status, 0);
    const std::string before = db.state();
    auto child = start_load(dir, db);
    ASSERT_EQ(::kill(static_cast<pid_t>(child->id()), sig), 0);
    const test_support::child_end end = child->wait();
    ASSERT_EQ(end.signal, sig) << "the load was not cut off: "
                               << read_text(dir.file("load.stderr"));
    EXPECT_EQ(db.state(), before);
    EXPECT_EQ(db.runs(), 20);
    const run_result again = load(dir, db, {dir.file("big")});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(db.runs(), 20 + 100000);
  }
}

// Two loads of the same file at once take turns: one adds its records,
// the other finds them there.
TEST_P(cut_load, TwoLoadsAtOnceTakeTurns) {
  scratch_dir dir;
  fixture_files files(dir);
  test_database db(GetParam(), dir);
  ASSERT_EQ(load(dir, db, {dir.file("small")}).status, 0);
  std::vector<std::unique_ptr<test_support::child_process>> loads;
  for (int k = 0; k < 2; ++k) {
    test_support::child_setup setup;
    setup.program = ZACC_ACCT_TOOL;
    setup.args = {"load", dir.file("big"), "--db", db.target()};
    setup.stdout_path = dir.file("load" + std::to_string(k) + ".stdout");
    setup.stderr_path = dir.file("load" + std::to_string(k) + ".stderr");
    loads.push_back(std::make_unique<test_support::child_process>(setup));
  }
  std::string said;
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(loads[static_cast<std::size_t>(k)]->wait().status, 0)
        << read_text(dir.file("load" + std::to_string(k) + ".stderr"));
    said += read_text(dir.file("load" + std::to_string(k) + ".stdout"));
  }
  EXPECT_NE(said.find("100000 records loaded, 0 already there"), std::string::npos) << said;
  EXPECT_NE(said.find("0 records loaded, 100000 already there"), std::string::npos) << said;
  EXPECT_EQ(db.runs(), 20 + 100000);
}

INSTANTIATE_TEST_SUITE_P(both, cut_load, ::testing::Values(backend::sqlite, backend::postgresql),
                         backend_name);

TEST(cut_load_sqlite, AFullDiskLeavesTheHistoryAsItWas) {
  scratch_dir dir;
  fixture_files files(dir);
  fs::create_directories(dir.file("small_fs"));
  fault_test::small_file_system small(dir.file("small_fs"), "40m");
  if (!small.ok()) GTEST_SKIP() << small.why();
  const std::string target = dir.file("small_fs/history.db");
  ASSERT_EQ(run_tool(dir, {"load", dir.file("small"), "--db", target}).status, 0);
  const auto count = [&] {
    return history::open_database(target)->query("SELECT count(*) FROM runs").rows[0][0].i;
  };
  const run_result r = run_tool(dir, {"load", dir.file("big"), "--db", target});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("full"), std::string::npos) << r.err;
  EXPECT_EQ(count(), 20);
  EXPECT_EQ(history::open_database(target)->query("PRAGMA integrity_check").rows[0][0].s, "ok");
}

// A database in a tablespace on the test wrapper's small file system: the
// server cannot extend the table, the load fails and says so, and the
// history is as it was.
TEST(cut_load_postgresql, AFullDiskLeavesTheHistoryAsItWas) {
  ZACC_NEED_BACKEND(backend::postgresql);
  const char *small = env("ZACC_TEST_POSTGRESQL_SMALL_DIR");
  if (!small) GTEST_SKIP() << "no small file system: scripts/with-postgresql.sh makes one as root";
  scratch_dir dir;
  fixture_files files(dir);
  const std::string name = "zacc_full_" + std::to_string(::getpid());
  const auto admin = test_database::admin();
  admin->execute("CREATE TABLESPACE " + name + " LOCATION '" + small + "'");
  admin->execute("CREATE DATABASE " + name + " TABLESPACE " + name);
  struct dropped {
    std::string name;
    ~dropped() {
      const auto admin = test_database::admin();
      admin->execute("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
      admin->execute("DROP TABLESPACE IF EXISTS " + name);
    }
  } drop{name};
  const std::string target = server_url(name);
  ASSERT_EQ(run_tool(dir, {"load", dir.file("small"), "--db", target}).status, 0);
  const auto state = [&] {
    std::string s;
    for (const auto &row :
         history::open_database(target)
             ->query("SELECT (SELECT count(*) FROM runs), (SELECT count(*) FROM loads), "
                     "(SELECT sum(loaded_to) FROM sources)")
             .rows)
      for (const history::value &v : row) s += std::to_string(v.i) + " ";
    return s;
  };
  const std::string before = state();
  const run_result r = run_tool(dir, {"load", dir.file("big"), "--db", target});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("postgresql://zacc@"), std::string::npos) << r.err;
  EXPECT_EQ(state(), before);
  EXPECT_EQ(history::open_database(target)->query("SELECT count(*) FROM runs").rows[0][0].i, 20);
}

}  // namespace
}  // namespace zacc::history_test
