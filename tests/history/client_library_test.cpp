// zacc-acct loads the PostgreSQL client library only to speak to a history
// in PostgreSQL. With a file that is no library found first in its place,
// usage and a SQLite history work as ever, and a load into PostgreSQL fails
// as a connection that cannot be made, naming the library and why.
#include <filesystem>

#include "history_support.h"
#include "support/child_process.h"

namespace zacc::history_test {
namespace {

TEST(client_library, is_loaded_only_for_a_history_in_postgresql) {
  scratch_dir dir;
  std::filesystem::create_directories(dir.file("lib"));
  write_bytes(dir.file("lib/libpq.so.5"), {'n', 'o', 't'});
  write_bytes(dir.file("runs.acct"), framed(runs(20)));

  const auto run = [&](std::vector<std::string> args) {
    test_support::child_setup setup;
    setup.program = ZACC_ACCT_TOOL;
    setup.args = std::move(args);
    setup.env = {{"LD_LIBRARY_PATH", dir.file("lib")}};
    setup.stdout_path = dir.file("out");
    setup.stderr_path = dir.file("err");
    run_result r;
    r.status = test_support::child_process(setup).wait().status;
    r.out = read_text(dir.file("out"));
    r.err = read_text(dir.file("err"));
    return r;
  };

  const run_result usage = run({"usage", dir.file("runs.acct"), "--by", "account", "-o", "runs"});
  EXPECT_EQ(usage.status, 0) << usage.err;
  EXPECT_NE(usage.out.find("A0"), std::string::npos) << usage.out;

  const run_result sqlite = run({"load", dir.file("runs.acct"), "--db", dir.file("h.sqlite")});
  EXPECT_EQ(sqlite.status, 0) << sqlite.err;

  const run_result postgresql = run(
      {"load", dir.file("runs.acct"), "--db", "postgresql://nobody@/none?host=" + dir.file("no")});
  EXPECT_EQ(postgresql.status, 3) << postgresql.err;
  EXPECT_NE(postgresql.err.find("PostgreSQL client library libpq.so.5 cannot be loaded"),
            std::string::npos)
      << postgresql.err;
}

}  // namespace
}  // namespace zacc::history_test
