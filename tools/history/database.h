// The small interface the history needs of a database, with one
// implementation for SQLite (a file, no server) and one for PostgreSQL (a
// server). Everything above it (the schema, its versions, the load) is
// written once against this interface, in SQL both databases take.
//
// Every failure is a database_error naming the database (never a
// password) and the cause; after one, the caller rolls back.
#ifndef ZACC_HISTORY_DATABASE_H
#define ZACC_HISTORY_DATABASE_H

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "run_columns.h"

namespace zacc::history {

class database_error : public std::runtime_error {
 public:
  // usage: the target is none; refused: the database is not one to write
  // to; input: an input cannot be loaded; failed: anything else.
  enum class cause { usage, refused, input, failed };
  database_error(cause c, const std::string &message) : std::runtime_error(message), cause_(c) {}
  cause why() const { return cause_; }

 private:
  cause cause_;
};

enum class dialect { sqlite, postgresql };

// A small result: rows of values, text and bytes held by the result.
struct result {
  std::vector<std::vector<value>> rows;
  std::vector<std::unique_ptr<std::string>> storage;
};

class database {
 public:
  virtual ~database() = default;
  virtual dialect kind() const = 0;
  // How messages name it: the file, or the server and database (no
  // password).
  virtual const std::string &name() const = 0;

  // A transaction that holds the database's write lock from its start, so
  // that two loads at once take turns.
  virtual void begin() = 0;
  virtual void commit() = 0;
  // Never throws; a rollback that fails leaves the work undone all the
  // same (the database drops a transaction that is not committed).
  virtual void rollback() noexcept = 0;
  // A transaction that only reads, seeing the database as it was at its
  // start while loads go on beside it.
  virtual void begin_reading() = 0;

  // Statements with $1, $2, ... parameters (SQLite takes the same form).
  virtual void execute(const std::string &sql, std::span<const value> params = {}) = 0;
  virtual result query(const std::string &sql, std::span<const value> params = {}) = 0;
  // Each row of a query in turn, none held after its call: the row's
  // values (text and bytes as they are, integers and reals) are valid
  // during the call only.
  virtual void each_row(const std::string &sql, std::span<const value> params,
                        const std::function<void(std::span<const value>)> &each) = 0;
  // The rows of a query one at a time, as the caller asks for them: a
  // row's values are valid until the next call. Other statements may run
  // on the database meanwhile. Null where the database hands its rows to
  // each_row only.
  class row_cursor {
   public:
    virtual ~row_cursor() = default;
    // False at the end.
    virtual bool next(std::span<const value> &row) = 0;
  };
  virtual std::unique_ptr<row_cursor> open_rows(const std::string &sql,
                                                std::span<const value> params) {
    (void)sql;
    (void)params;
    return nullptr;
  }
  virtual bool has_table(const std::string &name) = 0;
  // Whether the database has any table, view or index of anyone's.
  virtual bool is_empty() = 0;

  // Rows of the runs table, in run_columns() order, many at a time: a
  // prepared statement in SQLite, COPY in PostgreSQL. end_runs() finishes
  // the batch.
  virtual void begin_runs() = 0;
  virtual void add_run(std::span<const value> row) = 0;
  virtual void end_runs() = 0;

  // CREATE INDEX statements run one after the other, for the indexes of a
  // table filled at once.
  virtual void make_indexes(std::span<const std::string> creates) {
    for (const std::string &sql : creates) execute(sql);
  }
};

// What the database is opened for: a load writes (a SQLite file is made
// when missing; one that cannot be written is refused); a reader only
// reads (a missing file is an error, a read-only one will do).
enum class access { load, read };

// TARGET: a postgresql:// or postgres:// connection string (a server), or
// else the path of a SQLite file (never through a symbolic link). Throws
// database_error: usage for a target that is neither, refused for a
// database that cannot be used as `a` asks, failed else.
std::unique_ptr<database> open_database(const std::string &target, access a = access::load);

std::unique_ptr<database> open_sqlite(const std::string &path, access a = access::load);
std::unique_ptr<database> open_postgresql(const std::string &connection);
// Whether this build has PostgreSQL.
bool has_postgresql();

}  // namespace zacc::history

#endif
