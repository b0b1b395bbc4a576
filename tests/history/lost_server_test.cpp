// A server that goes away in the middle of a load: the load fails, naming
// the server, and the history is as it was once the server is back. The
// server is stopped, so this runs alone (RUN_SERIAL), apart from the tests
// that share it.
#include "cut_load_support.h"

namespace zacc::history_test {
namespace {

TEST(cut_load_postgresql, ALostServerLeavesTheHistoryAsItWas) {
  ZACC_NEED_BACKEND(backend::postgresql);
  scratch_dir dir;
  fixture_files files(dir);
  test_database db(backend::postgresql, dir);
  ASSERT_EQ(load(dir, db, {dir.file("small")}).status, 0);
  const std::string before = db.state();
  const std::string ctl = env("ZACC_TEST_POSTGRESQL_CTL");
  auto child = start_load(dir, db);
  ASSERT_EQ(std::system((ctl + " stop -m immediate >/dev/null 2>&1").c_str()), 0);
  const test_support::child_end end = child->wait();
  ASSERT_EQ(std::system((ctl + " start >/dev/null 2>&1").c_str()), 0);
  EXPECT_EQ(end.status, 3);
  const std::string err = read_text(dir.file("load.stderr"));
  EXPECT_NE(err.find(std::string("postgresql://zacc@") + env("ZACC_TEST_POSTGRESQL_HOST")),
            std::string::npos)
      << err;
  EXPECT_EQ(db.state(), before);
  EXPECT_EQ(load(dir, db, {dir.file("big")}).status, 0);
  EXPECT_EQ(db.runs(), 20 + 100000);
}

}  // namespace
}  // namespace zacc::history_test
