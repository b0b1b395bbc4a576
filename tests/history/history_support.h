// Helpers of the history tests: a database of the test's own in each kind
// (a SQLite file in the scratch directory, a new database on the test
// server), records that tell apart, and what a database holds, to compare
// before and after a load.
#ifndef ZACC_TESTS_HISTORY_SUPPORT_H
#define ZACC_TESTS_HISTORY_SUPPORT_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "database.h"
#include "tools_acct/acct_test_support.h"

namespace zacc::history_test {

using namespace zacc::acct_test;
namespace history = zacc::history;
namespace format = zacc::format;

enum class backend { sqlite, postgresql };

inline std::string backend_name(const ::testing::TestParamInfo<backend> &info) {
  return info.param == backend::sqlite ? "sqlite" : "postgresql";
}

inline const char *env(const char *name) {
  const char *v = std::getenv(name);
  return v && *v ? v : nullptr;
}

// Why there is no test server, or "" when there is one. In CI a missing
// server fails the test instead of skipping it.
inline std::string no_server() {
  if (env("ZACC_TEST_POSTGRESQL")) return {};
  return "no PostgreSQL test server: run the tests through scripts/with-postgresql.sh";
}

#define ZACC_NEED_BACKEND(b)                                       \
  do {                                                             \
    if ((b) == backend::postgresql && !no_server().empty()) {      \
      if (env("CI")) FAIL() << no_server() << " (required in CI)"; \
      GTEST_SKIP() << no_server();                                 \
    }                                                              \
  } while (0)

inline std::string server_url(const std::string &database, const std::string &user = "zacc") {
  return "postgresql://" + user + "@/" + database + "?host=" + env("ZACC_TEST_POSTGRESQL_HOST") +
         "&port=" + env("ZACC_TEST_POSTGRESQL_PORT");
}

// A database of the test's own: made for it, dropped after it.
class test_database {
 public:
  test_database(backend b, const scratch_dir &dir) : backend_(b) {
    if (b == backend::sqlite) {
      target_ = dir.file("history.db");
      return;
    }
    static int count = 0;
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    name_ = "zacc_" + std::to_string(::getpid()) + "_" + std::to_string(count++);
    (void)info;
    admin()->execute("CREATE DATABASE " + name_);
    target_ = server_url(name_);
  }
  ~test_database() {
    if (name_.empty()) return;
    try {
      admin()->execute("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
    } catch (const std::exception &) {
      // A server stopped by the test and not back: its cluster goes anyway.
    }
  }
  test_database(const test_database &) = delete;
  test_database &operator=(const test_database &) = delete;

  const std::string &target() const { return target_; }
  backend kind() const { return backend_; }
  const std::string &server_database() const { return name_; }

  std::unique_ptr<history::database> open() const { return history::open_database(target_); }

  // One number of a query.
  std::int64_t number(const std::string &sql) const {
    const history::result r = open()->query(sql);
    return r.rows.empty() || r.rows[0].empty() ? -1 : r.rows[0][0].i;
  }
  std::int64_t runs() const { return number("SELECT count(*) FROM runs"); }

  // What the history holds, in a few words: its runs, sources and loads.
  std::string state() const {
    if (backend_ == backend::sqlite && !fs::exists(target_)) return "no file";
    const auto db = open();
    std::string s;
    for (const char *sql :
         {"SELECT count(*), coalesce(sum(record_offset), 0), coalesce(sum(vfru_used), 0) FROM runs",
          "SELECT source_id, name, loaded_to, records FROM sources ORDER BY source_id",
          "SELECT load_id, input_number, records FROM loads ORDER BY load_id, input_number"}) {
      if (!db->has_table("runs")) return "empty";
      for (const auto &row : db->query(sql).rows) {
        for (const history::value &v : row) {
          if (v.kind == history::value::integer)
            s += std::to_string(v.i);
          else if (v.kind == history::value::real)
            s += std::to_string(v.r);
          else
            s += std::string(v.s);
          s += ' ';
        }
        s += '\n';
      }
    }
    return s;
  }

  static std::unique_ptr<history::database> admin() {
    return history::open_postgresql(env("ZACC_TEST_POSTGRESQL"));
  }

 private:
  backend backend_;
  std::string target_;
  std::string name_;
};

// `n` full records of accounts A0..A4 from `first` on, one a day.
inline std::vector<tools::record_builder> runs(int n, int first = 0) {
  std::vector<tools::record_builder> out;
  for (int k = first; k < first + n; ++k) {
    tools::record_builder r;
    r.text(format::f_logon_id, "L" + std::to_string(k % 3))
        .text(format::f_account_no, "A" + std::to_string(k % 5))
        .text(format::f_user_name, "USER" + std::to_string(k % 7))
        .integer(format::f_run_month, 1 + (k / 28) % 12)
        .integer(format::f_run_day, 1 + k % 28)
        .integer(format::f_run_year, 2024)
        .integer(format::f_record_kind, format::full_record_kind)
        .integer(format::f_sp_ran, 1)
        .real(format::f_sp_cpu_seconds, 1.5 * k)
        .real(format::f_vfru_used, 10.0 + k);
    out.push_back(r);
  }
  return out;
}

inline std::vector<unsigned char> operator+(std::vector<unsigned char> a,
                                            const std::vector<unsigned char> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline run_result load(const scratch_dir &dir, const test_database &db,
                       std::vector<std::string> inputs, const std::string &stdin_path = "") {
  inputs.insert(inputs.begin(), "load");
  inputs.push_back("--db");
  inputs.push_back(db.target());
  return run_tool(dir, inputs, stdin_path);
}

}  // namespace zacc::history_test

#endif
