// zacc-report --db against both databases: the reports of a history's
// records are those of the files that were loaded, byte for byte, for
// files that make the engine's passes differ if anything is off, over
// several periods and identifier kinds.
#include <nlohmann/json.hpp>
#include <random>

#include "adversarial_records.h"
#include "history_support.h"

namespace zacc::history_test {
namespace {

run_result report(const scratch_dir &dir, const std::vector<std::string> &args) {
  return run_program(ZACC_REPORT_TOOL, dir, args, {"ZACC_TODAY", "ZACC_SITE_ID"});
}

// The four reports and the JSON of a run, in one text to compare; the
// JSON's `input` member left out when `same_input` is false (the history
// holds only the complete records, and so ends where the file's did not).
std::string outputs(const scratch_dir &dir, const std::string &name, bool same_input) {
  std::string all;
  for (const char *f : {"summary.txt", "detail.txt", "progress.txt", "diagnostic.txt"})
    all += std::string(f) + ":\n" + read_text(dir.file(name + "/" + f));
  std::string json = read_text(dir.file(name + ".json"));
  if (!same_input) {
    nlohmann::ordered_json doc = nlohmann::ordered_json::parse(json);
    doc.erase("input");
    json = doc.dump();
  }
  return all + "json:\n" + json;
}

class report_test : public ::testing::TestWithParam<backend> {
 protected:
  void SetUp() override { ZACC_NEED_BACKEND(GetParam()); }
};

TEST_P(report_test, ReportsOfTheHistoryAreThoseOfTheFilesLoaded) {
  const scratch_dir dir;
  const test_database db(GetParam(), dir);
  std::mt19937_64 rng(20270102);
  // Three files in one load, then the last grown and loaded again (its new
  // records take the fill rule from the ones before them), then a fourth
  // file whose last record is still being written.
  std::vector<std::string> files;
  std::vector<std::vector<tools::record_builder>> contents;
  for (int k = 0; k < 3; ++k) {
    files.push_back(dir.file("f" + std::to_string(k) + ".acct"));
    contents.push_back(adversarial_records(rng, 150 + static_cast<int>(rng() % 100)));
    write_bytes(files.back(), framed(contents.back()));
  }
  ASSERT_EQ(load(dir, db, files).status, 0);
  auto more = adversarial_records(rng, 80);
  contents.back().insert(contents.back().end(), more.begin(), more.end());
  write_bytes(files.back(), framed(contents.back()));
  files.push_back(dir.file("cut.acct"));
  std::vector<unsigned char> cut = framed(adversarial_records(rng, 60));
  cut.resize(cut.size() - 100);
  write_bytes(files.back(), cut);
  const run_result loaded = load(dir, db, {files[2], files[3]});
  ASSERT_EQ(loaded.status, 0) << loaded.err;

  const std::vector<std::vector<std::string>> runs_asked = {
      {},
      {"--month", "1999-06"},
      {"--from", "1998-03-10", "--to", "1999-02-01"},
      {"--year", "2000", "--by", "logon"},
      {"--by", "user", "--id", "ACC1", "--id", "ACC3"},
      {"--by", "project-name", "--name-words", "0", "--file-period", "1998-01-01:2000-12-31"},
      {"--engine", "sequential", "--by", "project", "--month", "1998-11"},
  };
  for (const auto &asked : runs_asked) {
    std::string what;
    for (const std::string &a : asked) what += a + " ";
    std::vector<std::string> from_files = files;
    from_files.insert(from_files.end(),
                      {"-o", dir.file("files"), "--json", dir.file("files.json"), "-q"});
    from_files.insert(from_files.end(), asked.begin(), asked.end());
    const run_result a = report(dir, from_files);
    std::vector<std::string> from_history = {
        "--db", db.target(), "-o", dir.file("history"), "--json", dir.file("history.json"), "-q"};
    from_history.insert(from_history.end(), asked.begin(), asked.end());
    const run_result b = report(dir, from_history);
    ASSERT_EQ(a.status, b.status) << what << a.err << b.err;
    EXPECT_EQ(outputs(dir, "files", false), outputs(dir, "history", false)) << what;
  }
}

TEST_P(report_test, ReportsOfACompleteFileHaveTheSameJson) {
  const scratch_dir dir;
  const test_database db(GetParam(), dir);
  std::mt19937_64 rng(7);
  const std::string file = dir.file("runs.acct");
  write_bytes(file, framed(adversarial_records(rng, 300)));
  ASSERT_EQ(load(dir, db, {file}).status, 0);
  ASSERT_EQ(report(dir, {file, "-o", dir.file("files"), "--json", dir.file("files.json")}).status,
            0);
  const run_result r = report(
      dir, {"--db", db.target(), "-o", dir.file("history"), "--json", dir.file("history.json")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(outputs(dir, "files", true), outputs(dir, "history", true));
}

INSTANTIATE_TEST_SUITE_P(databases, report_test,
                         ::testing::Values(backend::sqlite, backend::postgresql), backend_name);

// What --db refuses: each a clear message and its status, no report made.
TEST(report_target, RefusedTargets) {
  const scratch_dir dir;
  write_bytes(dir.file("not.db"), std::vector<unsigned char>(4096, 'x'));
  const test_database empty(backend::sqlite, dir);
  {
    const auto db = empty.open();  // a SQLite file with no history in it
    db->execute("CREATE TABLE other (x INTEGER)");
  }
  struct refused {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  const std::vector<refused> cases = {
      {{"--db", dir.file("missing.db")}, 2, "missing.db"},
      {{"--db", dir.file("not.db")}, 2, "not.db"},
      {{"--db", empty.target()}, 2, "not a history database"},
      {{"--db", "mysql://host/db"}, 1, "neither a SQLite file nor a postgresql://"},
      {{"--db", empty.target(), dir.file("not.db")}, 1, "FILE cannot be given with it"},
      {{}, 1, "FILE is required (or --db TARGET)"},
  };
  for (const refused &c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.end(), {"-o", dir.file("out")});
    const run_result r = report(dir, args);
    EXPECT_EQ(r.status, c.status) << c.message << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("out"))) << c.message;
  }
}

}  // namespace
}  // namespace zacc::history_test
