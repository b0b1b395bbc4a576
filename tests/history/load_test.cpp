// zacc-acct load against both databases: what a load adds and what it
// knows it has, the columns as the reports see the records, and the
// targets and databases it refuses.
#include <sys/mount.h>
#include <sys/stat.h>

#include "history_support.h"
#include "platform/compress.h"
#include "tool_faults/fault_support.h"

namespace zacc::history_test {
namespace {

class load_test : public ::testing::TestWithParam<backend> {
 protected:
  void SetUp() override { ZACC_NEED_BACKEND(GetParam()); }
};

// Each case: files written one after another, each followed by a load of
// some of them, and the records the history holds after each load.
struct step {
  std::string file;  // written before the load ("" : none)
  std::vector<unsigned char> bytes;
  std::vector<std::string> inputs;  // loaded
  std::int64_t runs_after;
  int status = 0;
  std::string message = "";  // in standard error
};
struct history_case {
  std::string name;
  std::vector<step> steps;
};

const auto ten = framed(runs(10));

const auto fifteen = framed(runs(15));
const auto other_five = framed(runs(5, 100));
// Files of some MiB: what is known of them is hashed beside the load, a
// MiB at a time.
const auto megabytes = framed(runs(1500));
const auto more_megabytes = framed(runs(2500));

std::vector<history_case> history_cases() {
  std::vector<unsigned char> cut = fifteen;
  cut.resize(cut.size() - 700);  // the last record half written
  std::vector<unsigned char> changed = fifteen;
  changed[framed(runs(1)).size() + 60] ^= 0x20;  // the second record's account
  std::vector<unsigned char> changed_far = more_megabytes;
  changed_far[(std::size_t{3} << 19) + 5] ^= 0x01;  // 1.5 MiB in, inside what was loaded
  return {
      {"same_file_twice", {{"a", ten, {"a"}, 10}, {"", {}, {"a"}, 10}, {"", {}, {"a", "a"}, 10}}},
      {"copy", {{"a", ten, {"a"}, 10}, {"b", ten, {"b"}, 10}}},
      {"grown_file", {{"a", ten, {"a"}, 10}, {"a", fifteen, {"a"}, 15}, {"", {}, {"a"}, 15}}},
      {"incomplete_last_record",
       {{"a", cut, {"a"}, 14, 0, "incomplete last record"}, {"a", fifteen, {"a"}, 15}}},
      // The file grew and was renamed; a new one began under its name.
      {"rotated_files",
       {{"runs", ten, {"runs"}, 10},
        {"runs.1", fifteen, {"runs.1"}, 15},
        {"runs", other_five, {"runs.1", "runs"}, 20}}},
      {"grown_file_of_megabytes",
       {{"a", megabytes, {"a"}, 1500},
        {"a", more_megabytes, {"a"}, 2500},
        {"", {}, {"a"}, 2500},
        {"a", changed_far, {"a"}, 2500, 2, "changed since it was loaded"}}},
      {"changed_start",
       {{"a", ten, {"a"}, 10}, {"a", changed, {"a"}, 10, 2, "changed since it was loaded"}}},
      {"shorter_earlier_copy", {{"a", fifteen, {"a"}, 15}, {"b", ten, {"b"}, 15}}},
      // Equal records in files that are not one: both kept.
      {"equal_records_in_other_files", {{"a", ten, {"a"}, 10}, {"b", other_five + ten, {"b"}, 25}}},
      {"standard_input", {{"a", ten, {"-"}, 10}, {"", {}, {"a"}, 10}}},
#ifdef ZACC_TEST_COMPRESSION
      // Read as their content: the same file, grown.
      {"compressed_copies",
       {{"a", ten, {"a"}, 10},
        {"a.gz", platform_test::gzip(fifteen), {"a.gz"}, 15},
        {"a.zst", platform_test::zstd(fifteen), {"a.zst"}, 15}}},
#endif
  };
}

TEST_P(load_test, AddsOnlyWhatItHasNot) {
  for (const history_case &c : history_cases()) {
    SCOPED_TRACE(c.name);
    scratch_dir dir;
    test_database db(GetParam(), dir);
    std::string last_written;
    for (std::size_t k = 0; k < c.steps.size(); ++k) {
      SCOPED_TRACE("step " + std::to_string(k));
      const step &s = c.steps[k];
      if (!s.file.empty()) {
        write_bytes(dir.file(s.file), s.bytes);
        last_written = s.file;
      }
      std::vector<std::string> inputs;
      for (const std::string &i : s.inputs) inputs.push_back(i == "-" ? "-" : dir.file(i));
      const std::string before = db.state();
      const run_result r = load(
          dir, db, inputs, s.inputs == std::vector<std::string>{"-"} ? dir.file(last_written) : "");
      EXPECT_EQ(r.status, s.status) << r.err;
      EXPECT_NE(r.err.find(s.message), std::string::npos) << r.err;
      EXPECT_EQ(db.runs(), s.runs_after);
      if (s.status != 0 && s.message.find("changed") != std::string::npos) {
        EXPECT_EQ(db.state(), before) << "a refused load wrote something";
      }
    }
  }
}

TEST_P(load_test, ColumnsAreTheRecordsAsTheReportsSeeThem) {
  scratch_dir dir;
  test_database db(GetParam(), dir);
  auto records = runs(3);
  // The second record ends before user_name: it keeps the first's.
  records[1].resize(format::full_layout[format::f_vfru_used].offset + 8);
  // The third is a short record: its own layout, and the date texts of
  // the short layout in the full layout's places.
  tools::record_builder s(format::short_record_size);
  s.text(format::s_logon_id, "SHRT")
      .integer(format::s_short_word_1, 7)
      .text(format::s_date_text, "01/02/24")
      .real(format::s_short_value, 2.5);
  records[2] = s;
  write_bytes(dir.file("a"), framed(records));
  ASSERT_EQ(load(dir, db, {dir.file("a")}).status, 0);
  const auto h = db.open();
  const history::result r = h->query(
      "SELECT record_index, layout, account_no, user_name, vfru_used, logon_id, date_text, "
      "short_word_1, short_value, run_date, record_length FROM runs ORDER BY record_offset");
  ASSERT_EQ(r.rows.size(), 3u);
  EXPECT_EQ(r.rows[0][3].s, "USER0");
  EXPECT_EQ(r.rows[1][2].s, "A1");
  EXPECT_EQ(r.rows[1][3].s, "USER0") << "a short record keeps the fields it does not reach";
  EXPECT_EQ(r.rows[1][4].r, 11.0);
  EXPECT_EQ(r.rows[1][7].kind, history::value::null);
  EXPECT_EQ(r.rows[2][1].s, "short");
  EXPECT_EQ(r.rows[2][5].s, "SHRT");
  EXPECT_EQ(r.rows[2][6].s, "01/02/24");
  EXPECT_EQ(r.rows[2][7].i, 7);
  EXPECT_EQ(r.rows[2][8].r, 2.5);
  EXPECT_EQ(r.rows[0][9].s, "2024-01-01");
  EXPECT_EQ(r.rows[2][10].i, static_cast<std::int64_t>(format::short_record_size));
  // The raw bytes are the record's.
  const history::result raw = h->query("SELECT raw FROM runs WHERE record_index = 1");
  ASSERT_EQ(raw.rows.size(), 1u);
  EXPECT_EQ(raw.rows[0][0].s.size(), records[1].size());
  EXPECT_EQ(std::memcmp(raw.rows[0][0].s.data(), records[1].bytes().data(), records[1].size()), 0);
  // The month's rollup.
  const history::result m =
      h->query("SELECT account_no, month, runs FROM runs_by_account_month ORDER BY account_no");
  ASSERT_EQ(m.rows.size(), 2u);
  EXPECT_EQ(m.rows[0][1].s, "2024-01");
}

TEST_P(load_test, DamageLoadsTheRecordsBeforeItAndSaysSo) {
  scratch_dir dir;
  test_database db(GetParam(), dir);
  std::vector<unsigned char> bytes = ten;
  const std::size_t third = 2 * framed(runs(1)).size();
  bytes[third] ^= 0x7f;  // the third frame's length marker
  write_bytes(dir.file("a"), bytes);
  write_bytes(dir.file("b"), other_five);
  const run_result r = load(dir, db, {dir.file("a"), dir.file("b")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("damaged record frame at byte offset " + std::to_string(third)),
            std::string::npos)
      << r.err;
  EXPECT_EQ(db.runs(), 2 + 5);
}

TEST_P(load_test, SalvageLoadsTheRecordsAfterTheDamageAndKeepsTheDroppedRange) {
  scratch_dir dir;
  test_database db(GetParam(), dir);
  std::vector<unsigned char> bytes = ten;
  const std::size_t frame = framed(runs(1)).size();
  bytes[2 * frame] ^= 0x7f;  // the third frame's length marker
  write_bytes(dir.file("a"), bytes);
  write_bytes(dir.file("b"), other_five);
  const run_result r = load(dir, db, {dir.file("a"), dir.file("b"), "--salvage"});
  EXPECT_EQ(r.status, 2) << r.err;
  const std::string range = "dropped bytes " + std::to_string(2 * frame) + " to " +
                            std::to_string(3 * frame - 1) + " (" + std::to_string(frame) +
                            " bytes)";
  EXPECT_NE(r.err.find("zacc-acct: " + dir.file("a") + ": " + range), std::string::npos) << r.err;
  EXPECT_EQ(db.runs(), 9 + 5);
  // In one transaction with the records, the range in the loads table.
  const history::result loads = db.open()->query("SELECT ended FROM loads ORDER BY input_number");
  ASSERT_EQ(loads.rows.size(), 2u);
  EXPECT_EQ(std::string(loads.rows[0][0].s).find("end; " + range), 0u) << loads.rows[0][0].s;
  EXPECT_EQ(loads.rows[1][0].s, "end");
  // Loaded again, nothing is new, and the file still says it was damaged.
  const run_result again = load(dir, db, {dir.file("a"), "--salvage"});
  EXPECT_EQ(again.status, 2) << again.err;
  EXPECT_EQ(db.runs(), 9 + 5);
}

TEST_P(load_test, RefusesWhatIsNoAccountingFileBeforeWriting) {
  scratch_dir dir;
  test_database db(GetParam(), dir);
  write_bytes(dir.file("a"), ten);
  write_bytes(dir.file("text"), {'h', 'e', 'l', 'l', 'o', '\n'});
  const run_result r = load(dir, db, {dir.file("a"), dir.file("text")});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("not an accounting file"), std::string::npos) << r.err;
  EXPECT_EQ(db.state(), GetParam() == backend::sqlite ? "no file" : "empty");
}

// Databases that are not to be written to: refused, nothing written.
TEST_P(load_test, RefusesDatabasesNotOursOrNewer) {
  scratch_dir dir;
  write_bytes(dir.file("a"), ten);
  {
    test_database db(GetParam(), dir);
    db.open()->execute("CREATE TABLE accounts (name TEXT)");
    const run_result r = load(dir, db, {dir.file("a")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("not a history database"), std::string::npos) << r.err;
    EXPECT_FALSE(db.open()->has_table("runs"));
  }
  fs::remove(dir.file("history.db"));
  {
    test_database db(GetParam(), dir);
    ASSERT_EQ(load(dir, db, {dir.file("a")}).status, 0);
    db.open()->execute("UPDATE zacc_history SET value = '99' WHERE name = 'version'");
    const std::string before = db.state();
    write_bytes(dir.file("b"), other_five);
    const run_result r = load(dir, db, {dir.file("b")});
    EXPECT_EQ(r.status, 3);
    EXPECT_NE(r.err.find("schema version 99, newer"), std::string::npos) << r.err;
    EXPECT_EQ(db.state(), before);
  }
}

TEST_P(load_test, RefusesAReadOnlyDatabase) {
  scratch_dir dir;
  test_database db(GetParam(), dir);
  write_bytes(dir.file("a"), ten);
  ASSERT_EQ(load(dir, db, {dir.file("a")}).status, 0);
  const std::string before = db.state();
  // Root writes to files whatever their mode: on a file system mounted
  // read-only instead.
  std::unique_ptr<zacc::fault_test::small_file_system> mount;
  std::string target = db.target();
  if (GetParam() == backend::sqlite && ::geteuid() == 0) {
    fs::create_directories(dir.file("ro"));
    mount = std::make_unique<zacc::fault_test::small_file_system>(dir.file("ro"), "16m");
    if (!mount->ok()) GTEST_SKIP() << mount->why();
    fs::copy_file(db.target(), dir.file("ro/history.db"));
    ASSERT_EQ(::mount(nullptr, dir.file("ro").c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0)
        << std::strerror(errno);
    target = dir.file("ro/history.db");
  } else if (GetParam() == backend::sqlite) {
    ::chmod(db.target().c_str(), 0444);
  } else {
    test_database::admin()->execute("ALTER DATABASE " + db.server_database() +
                                    " SET default_transaction_read_only = on");
  }
  write_bytes(dir.file("b"), other_five);
  const run_result r = run_tool(dir, {"load", dir.file("b"), "--db", target});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("read-only"), std::string::npos) << r.err;
  EXPECT_EQ(db.state(), before);
}

INSTANTIATE_TEST_SUITE_P(both, load_test, ::testing::Values(backend::sqlite, backend::postgresql),
                         backend_name);

TEST(load_target, NeitherKindIsAUsageError) {
  scratch_dir dir;
  write_bytes(dir.file("a"), ten);
  for (const char *target : {"mysql://me@host/db", "http://example.invalid/x", ""}) {
    SCOPED_TRACE(target);
    const run_result r = run_tool(dir, {"load", dir.file("a"), "--db", target});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--db"), std::string::npos) << r.err;
  }
}

TEST(load_target, ASqliteFileThatIsNotADatabaseIsRefused) {
  scratch_dir dir;
  write_bytes(dir.file("a"), ten);
  const std::string text(5000, 'x');
  write_bytes(dir.file("notes.db"), {text.begin(), text.end()});
  const run_result r = run_tool(dir, {"load", dir.file("a"), "--db", dir.file("notes.db")});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("notes.db"), std::string::npos) << r.err;
  EXPECT_EQ(read_text(dir.file("notes.db")), text);
}

TEST(load_target, ALinkWhereTheFileShouldBeIsNotFollowed) {
  scratch_dir dir;
  write_bytes(dir.file("a"), ten);
  fs::create_symlink(dir.file("elsewhere.db"), dir.file("history.db"));
  const run_result r = run_tool(dir, {"load", dir.file("a"), "--db", dir.file("history.db")});
  EXPECT_EQ(r.status, 3);
  EXPECT_FALSE(fs::exists(dir.file("elsewhere.db")));
}

TEST(load_target, AServerThatRefusesThePasswordIsNamedWithoutIt) {
  ZACC_NEED_BACKEND(backend::postgresql);
  scratch_dir dir;
  write_bytes(dir.file("a"), ten);
  const std::string password = "Secret-Word-42";
  const std::string url = "postgresql://zacc_password:" + password +
                          "@/postgres?host=" + env("ZACC_TEST_POSTGRESQL_HOST") +
                          "&port=" + env("ZACC_TEST_POSTGRESQL_PORT");
  const run_result r = run_tool(dir, {"load", dir.file("a"), "--db", url});
  EXPECT_EQ(r.status, 3);
  EXPECT_NE(r.err.find("password authentication failed"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(env("ZACC_TEST_POSTGRESQL_HOST")), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(password), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find(password), std::string::npos);
}

}  // namespace
}  // namespace zacc::history_test
