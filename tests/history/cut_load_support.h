// What the tests of cut loads share: a file whose load takes a while, and
// that load started and seen to be writing.
#ifndef ZACC_TESTS_HISTORY_CUT_LOAD_SUPPORT_H
#define ZACC_TESTS_HISTORY_CUT_LOAD_SUPPORT_H

#include <chrono>
#include <memory>
#include <thread>

#include "history_support.h"

namespace zacc::history_test {

using namespace std::chrono_literals;

// A file whose load takes a second or more, and a small one loaded first.
struct fixture_files {
  explicit fixture_files(const scratch_dir &dir) {
    write_bytes(dir.file("small"), framed(runs(20)));
    const run_result g =
        run_tool(dir, {"generate", "--records", "100000", "--ids", "50", "-o", dir.file("big")});
    EXPECT_EQ(g.status, 0) << g.err;
  }
};

// Starts a load of `big` and returns it running, once it has begun to
// write (a SQLite journal, or a session on the server copying).
inline std::unique_ptr<test_support::child_process> start_load(const scratch_dir &dir,
                                                               const test_database &db) {
  test_support::child_setup setup;
  setup.program = ZACC_ACCT_TOOL;
  setup.args = {"load", dir.file("big"), "--db", db.target()};
  setup.stdout_path = dir.file("load.stdout");
  setup.stderr_path = dir.file("load.stderr");
  auto child = std::make_unique<test_support::child_process>(setup);
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < until) {
    if (db.kind() == backend::sqlite) {
      if (fs::exists(db.target() + "-journal") && fs::file_size(db.target()) > (8u << 20)) break;
    } else if (test_database::admin()
                   ->query("SELECT 1 FROM pg_stat_activity WHERE query LIKE 'COPY runs%' AND "
                           "datname = '" +
                           db.server_database() + "'")
                   .rows.size() == 1) {
      std::this_thread::sleep_for(300ms);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  return child;
}

}  // namespace zacc::history_test

#endif
