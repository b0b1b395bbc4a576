// The history in a SQLite file: one connection, a transaction that takes
// the write lock at its start (BEGIN IMMEDIATE), the rollback journal that
// undoes an interrupted load when the file is next opened.
#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string>

#include "database.h"
#include "sqlite_mapped_files.h"

namespace zacc::history {

namespace {

using cause = database_error::cause;

class sqlite_database final : public database {
 public:
  sqlite_database(const std::string &path, access a) : name_(path) {
    // A link where the file should be is refused, not followed. One thread
    // uses a connection at a time: no mutex taken by every call (a row's
    // hundred binds took it a hundred times).
    const int mode =
        a == access::load ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    // A reader's pages come from one mapping of the whole file.
    const int rc =
        sqlite3_open_v2(path.c_str(), &db_,
                        mode | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_EXRESCODE | SQLITE_OPEN_NOMUTEX,
                        a == access::read ? mapped_files_vfs() : nullptr);
    if (rc != SQLITE_OK) {
      std::error_code ec;
      const bool missing =
          a == access::read && !std::filesystem::exists(std::filesystem::symlink_status(path, ec));
      const std::string why = missing ? "no such file"
                              : db_   ? sqlite3_errmsg(db_)
                                      : sqlite3_errstr(rc);
      sqlite3_close(db_);
      db_ = nullptr;
      throw database_error(cause::refused, name_ + ": cannot be opened: " + why);
    }
    sqlite3_busy_timeout(db_, 60000);
    sqlite3_extended_result_codes(db_, 1);
    if (a == access::load && sqlite3_db_readonly(db_, "main") == 1) {
      sqlite3_close(db_);
      db_ = nullptr;
      throw database_error(cause::refused, name_ + ": read-only: nothing loaded");
    }
    try {
      // A larger page cache keeps the indexes of a long load in memory; a
      // new file's pages hold many rows each (a row is about 2.5 KB).
      // A reader takes the pages where the system has them, mapped, rather
      // than copies in a cache of its own (mapped_files_vfs maps past
      // SQLite's own limit), and writes nothing.
      // A load's index sorts read the table back the same way.
      execute("PRAGMA mmap_size = 1099511627776");
      if (a == access::read) execute("PRAGMA query_only = 1");
      execute(a == access::read ? "PRAGMA cache_size = -4096" : load_cache);
      execute("PRAGMA page_size = 65536");
      // The sorts of make_indexes run on helper threads of SQLite's own.
      execute("PRAGMA threads = 4");
    } catch (...) {
      sqlite3_close(db_);  // the destructor does not run for a constructor that throws
      db_ = nullptr;
      throw;
    }
  }
  ~sqlite_database() override {
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  dialect kind() const override { return dialect::sqlite; }
  const std::string &name() const override { return name_; }

  void begin() override { execute("BEGIN IMMEDIATE"); }
  // A read transaction's snapshot begins at its first read.
  void begin_reading() override { execute("BEGIN"); }
  void commit() override { execute("COMMIT"); }
  void rollback() noexcept override {
    if (db_ && !sqlite3_get_autocommit(db_))
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

  void execute(const std::string &sql, std::span<const value> params = {}) override {
    if (params.empty()) {
      char *message = nullptr;
      if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string why = message ? message : sqlite3_errmsg(db_);
        sqlite3_free(message);
        fail(why);
      }
      return;
    }
    statement s(*this, sql);
    bind(s.get(), params);
    step_all(s.get());
  }

  result query(const std::string &sql, std::span<const value> params = {}) override {
    statement s(*this, sql);
    bind(s.get(), params);
    result out;
    for (;;) {
      const int rc = sqlite3_step(s.get());
      if (rc == SQLITE_DONE) break;
      if (rc != SQLITE_ROW) fail(sqlite3_errmsg(db_));
      std::vector<value> row;
      for (int c = 0; c < sqlite3_column_count(s.get()); ++c) {
        switch (sqlite3_column_type(s.get(), c)) {
          case SQLITE_INTEGER:
            row.push_back({value::integer, sqlite3_column_int64(s.get(), c), 0, {}});
            break;
          case SQLITE_FLOAT:
            row.push_back({value::real, 0, sqlite3_column_double(s.get(), c), {}});
            break;
          case SQLITE_NULL: row.push_back({}); break;
          default: {
            const bool blob = sqlite3_column_type(s.get(), c) == SQLITE_BLOB;
            const void *p =
                blob ? sqlite3_column_blob(s.get(), c) : sqlite3_column_text(s.get(), c);
            const int n = sqlite3_column_bytes(s.get(), c);
            out.storage.push_back(std::make_unique<std::string>(static_cast<const char *>(p), n));
            row.push_back({blob ? value::bytes : value::text, 0, 0, *out.storage.back()});
          }
        }
      }
      out.rows.push_back(std::move(row));
    }
    return out;
  }

  void each_row(const std::string &sql, std::span<const value> params,
                const std::function<void(std::span<const value>)> &each) override {
    statement s(*this, sql);
    bind(s.get(), params);
    std::vector<value> row(static_cast<std::size_t>(sqlite3_column_count(s.get())));
    while (step_row(s.get(), row)) each(row);
  }

  std::unique_ptr<row_cursor> open_rows(const std::string &sql,
                                        std::span<const value> params) override {
    auto c = std::make_unique<cursor>(*this, sql);
    bind(c->s.get(), params);
    return c;
  }

  bool has_table(const std::string &table) override {
    const value p{value::text, 0, 0, table};
    return !query("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = $1", {&p, 1})
                .rows.empty();
  }
  bool is_empty() override { return query("SELECT 1 FROM sqlite_schema LIMIT 1").rows.empty(); }

  void begin_runs() override {
    if (insert_) return;
    std::string sql = "INSERT INTO runs VALUES (";
    for (std::size_t k = 0; k < run_columns().size(); ++k) sql += (k ? ",?" : "?");
    sql += ")";
    if (sqlite3_prepare_v3(db_, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &insert_, nullptr) !=
        SQLITE_OK)
      fail(sqlite3_errmsg(db_));
  }
  void add_run(std::span<const value> row) override {
    bind(insert_, row);
    step_all(insert_);
  }
  void end_runs() override {}

  // SQLite sorts an index's keys in runs of the page cache's size, each
  // run on a helper thread, then merges them: a smaller cache while the
  // indexes are made gives the helpers work at once (one run of 64 MiB
  // holds all of a million rows' keys, sorted on this thread alone). The
  // runs go to files in TMPDIR, as SQLite's temporary files do; in
  // memory (temp_store) SQLite sorts all of it at once, on one thread.
  void make_indexes(std::span<const std::string> creates) override {
    execute("PRAGMA cache_size = -16384");
    for (const std::string &sql : creates) execute(sql);
    execute(load_cache);
  }

 private:
  class statement {
   public:
    statement(sqlite_database &db, const std::string &sql) {
      if (sqlite3_prepare_v2(db.db_, sql.c_str(), -1, &s_, nullptr) != SQLITE_OK)
        db.fail(sqlite3_errmsg(db.db_));
    }
    ~statement() { sqlite3_finalize(s_); }
    sqlite3_stmt *get() const { return s_; }

   private:
    sqlite3_stmt *s_ = nullptr;
  };

  class cursor final : public row_cursor {
   public:
    cursor(sqlite_database &db, const std::string &sql)
        : db(db), s(db, sql), row(static_cast<std::size_t>(sqlite3_column_count(s.get()))) {}
    bool next(std::span<const value> &out) override {
      if (!db.step_row(s.get(), row)) return false;
      out = row;
      return true;
    }
    sqlite_database &db;
    statement s;
    std::vector<value> row;
  };

  // The next row's values into `row` (text and bytes as SQLite holds
  // them, until the next step); false at the end.
  bool step_row(sqlite3_stmt *s, std::vector<value> &row) {
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_DONE) return false;
    if (rc != SQLITE_ROW) fail(sqlite3_errmsg(db_));
    for (std::size_t c = 0; c < row.size(); ++c) {
      const int k = static_cast<int>(c);
      value &v = row[c];
      v = {};
      switch (sqlite3_column_type(s, k)) {
        case SQLITE_INTEGER:
          v.kind = value::integer;
          v.i = sqlite3_column_int64(s, k);
          break;
        case SQLITE_FLOAT:
          v.kind = value::real;
          v.r = sqlite3_column_double(s, k);
          break;
        case SQLITE_NULL: break;
        default: {
          const bool blob = sqlite3_column_type(s, k) == SQLITE_BLOB;
          const void *p = blob ? sqlite3_column_blob(s, k) : sqlite3_column_text(s, k);
          v.kind = blob ? value::bytes : value::text;
          v.s = {static_cast<const char *>(p),
                 static_cast<std::size_t>(sqlite3_column_bytes(s, k))};
        }
      }
    }
    return true;
  }

  [[noreturn]] void fail(const std::string &why) {
    const int code = sqlite3_extended_errcode(db_);
    const cause c = (code & 0xff) == SQLITE_NOTADB     ? cause::refused
                    : (code & 0xff) == SQLITE_READONLY ? cause::refused
                                                       : cause::failed;
    throw database_error(c, name_ + ": " + why);
  }

  void bind(sqlite3_stmt *s, std::span<const value> params) {
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int at = static_cast<int>(k) + 1;
      const value &v = params[k];
      int rc = SQLITE_OK;
      switch (v.kind) {
        case value::null: rc = sqlite3_bind_null(s, at); break;
        case value::integer: rc = sqlite3_bind_int64(s, at, v.i); break;
        case value::real: rc = sqlite3_bind_double(s, at, v.r); break;
        case value::text:
          rc = sqlite3_bind_text64(s, at, v.s.data(), v.s.size(), SQLITE_STATIC, SQLITE_UTF8);
          break;
        case value::bytes:
          rc = sqlite3_bind_blob64(s, at, v.s.data(), v.s.size(), SQLITE_STATIC);
          break;
      }
      if (rc != SQLITE_OK) fail(sqlite3_errmsg(db_));
    }
  }

  void step_all(sqlite3_stmt *s) {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
      const std::string why = sqlite3_errmsg(db_);
      sqlite3_reset(s);
      fail(why);
    }
    sqlite3_reset(s);
  }

  static constexpr const char *load_cache = "PRAGMA cache_size = -65536";

  std::string name_;
  sqlite3 *db_ = nullptr;
  sqlite3_stmt *insert_ = nullptr;
};

}  // namespace

std::unique_ptr<database> open_sqlite(const std::string &path, access a) {
  // Before SQLite starts: no count of its memory, which takes a lock at
  // each allocation (a row's values are many). Too late once started.
  static const int configured = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  (void)configured;
  return std::make_unique<sqlite_database>(path, a);
}

}  // namespace zacc::history
