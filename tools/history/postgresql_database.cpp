// The history on a PostgreSQL server, through libpq: one connection, a
// transaction that first takes the history's advisory lock (so that two
// loads take turns), the runs sent with COPY. A load cut off, by a lost
// connection or a killed process, is a transaction the server never saw
// committed: it drops it.
#include <libpq-fe.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "database.h"
#include "libpq_on_demand.h"

namespace zacc::history {

namespace {

using cause = database_error::cause;

// A stable number of the history's own, for its advisory lock.
constexpr const char *lock_key = "7346120915";

constexpr Oid bytea_oid = 17, int8_oid = 20, int2_oid = 21, int4_oid = 23, float4_oid = 700,
              float8_oid = 701;

std::string trimmed(const char *message);

// How messages name the server: user, host, port and database from the
// connection string, never its password.
std::string server_name(const std::string &connection) {
  if (const char *why = libpq_load_failure()) throw database_error(cause::refused, trimmed(why));
  char *error = nullptr;
  PQconninfoOption *options = PQconninfoParse(connection.c_str(), &error);
  if (!options) {
    const std::string why = error ? error : "cannot be read";
    PQfreemem(error);
    throw database_error(cause::usage,
                         "the PostgreSQL connection string " + std::string("is not one: ") + why);
  }
  std::string user, host, port, db;
  for (PQconninfoOption *o = options; o->keyword; ++o) {
    if (!o->val) continue;
    const std::string k = o->keyword;
    if (k == "user") user = o->val;
    if (k == "host") host = o->val;
    if (k == "hostaddr" && host.empty()) host = o->val;
    if (k == "port") port = o->val;
    if (k == "dbname") db = o->val;
  }
  PQconninfoFree(options);
  std::string name = "postgresql://";
  if (!user.empty()) name += user + "@";
  name += host.empty() ? "localhost" : host;
  if (!port.empty()) name += ":" + port;
  if (!db.empty()) name += "/" + db;
  return name;
}

std::string trimmed(const char *message) {
  std::string s = message ? message : "";
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  for (char &c : s)
    if (c == '\n') c = ' ';
  return s;
}

void append_real(std::string &out, double v) {
  if (std::isnan(v)) {
    out += "NaN";
  } else if (std::isinf(v)) {
    out += v < 0 ? "-Infinity" : "Infinity";
  } else {
    char buf[32];
    out.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
  }
}

class postgresql_database final : public database {
 public:
  explicit postgresql_database(const std::string &connection) : name_(server_name(connection)) {
    conn_ = PQconnectdb(connection.c_str());
    if (PQstatus(conn_) != CONNECTION_OK) {
      const std::string why = trimmed(PQerrorMessage(conn_));
      PQfinish(conn_);
      conn_ = nullptr;
      throw database_error(cause::refused, name_ + ": cannot connect: " + why);
    }
    try {
      execute("SET client_min_messages = warning");
    } catch (...) {
      PQfinish(conn_);  // the destructor does not run for a constructor that throws
      conn_ = nullptr;
      throw;
    }
  }
  ~postgresql_database() override { PQfinish(conn_); }

  dialect kind() const override { return dialect::postgresql; }
  const std::string &name() const override { return name_; }

  void begin() override {
    execute("BEGIN");
    execute(std::string("SELECT pg_advisory_xact_lock(") + lock_key + ")");
    const result r = query("SELECT current_setting('transaction_read_only')");
    if (!r.rows.empty() && r.rows[0][0].s == "on")
      throw database_error(cause::refused, name_ + ": read-only: nothing loaded");
  }
  void begin_reading() override { execute("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"); }
  void commit() override { execute("COMMIT"); }
  void rollback() noexcept override {
    if (conn_ && PQtransactionStatus(conn_) != PQTRANS_IDLE) {
      if (PGresult *r = PQexec(conn_, "ROLLBACK")) PQclear(r);
    }
  }

  void execute(const std::string &sql, std::span<const value> params = {}) override {
    PGresult *r = run(sql, params);
    PQclear(r);
  }

  result query(const std::string &sql, std::span<const value> params = {}) override {
    PGresult *r = run(sql, params);
    result out;
    const int columns = PQnfields(r);
    for (int row = 0; row < PQntuples(r); ++row) {
      std::vector<value> values;
      for (int c = 0; c < columns; ++c) {
        if (PQgetisnull(r, row, c)) {
          values.push_back({});
          continue;
        }
        const char *text = PQgetvalue(r, row, c);
        switch (PQftype(r, c)) {
          case int2_oid:
          case int4_oid:
          case int8_oid: values.push_back({value::integer, std::stoll(text), 0, {}}); break;
          case float4_oid:
          case float8_oid: values.push_back({value::real, 0, std::stod(text), {}}); break;
          case bytea_oid: {
            std::size_t n = 0;
            unsigned char *bytes =
                PQunescapeBytea(reinterpret_cast<const unsigned char *>(text), &n);
            out.storage.push_back(
                std::make_unique<std::string>(reinterpret_cast<char *>(bytes), n));
            PQfreemem(bytes);
            values.push_back({value::bytes, 0, 0, *out.storage.back()});
            break;
          }
          default:
            out.storage.push_back(std::make_unique<std::string>(text));
            values.push_back({value::text, 0, 0, *out.storage.back()});
        }
      }
      out.rows.push_back(std::move(values));
    }
    PQclear(r);
    return out;
  }

  // Row by row (libpq's single-row mode), in binary: the bytes of a bytea
  // as they are, numbers in network order.
  void each_row(const std::string &sql, std::span<const value> params,
                const std::function<void(std::span<const value>)> &each) override {
    const parameters p(params);
    if (PQsendQueryParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                          p.pointers.data(), p.lengths.data(), p.formats.data(), 1) != 1)
      fail();
    PQsetSingleRowMode(conn_);
    std::vector<value> row;
    std::optional<database_error> failed;
    while (PGresult *r = PQgetResult(conn_)) {
      const ExecStatusType status = PQresultStatus(r);
      if (status == PGRES_SINGLE_TUPLE && !failed) {
        try {
          row.assign(static_cast<std::size_t>(PQnfields(r)), value{});
          for (int c = 0; c < PQnfields(r); ++c) row[static_cast<std::size_t>(c)] = binary(r, c);
          each(row);
        } catch (const database_error &e) {
          failed = e;
        } catch (...) {
          PQclear(r);
          drain();
          throw;
        }
      } else if (status != PGRES_SINGLE_TUPLE && status != PGRES_TUPLES_OK && !failed) {
        std::string why = trimmed(PQresultErrorMessage(r));
        if (PQstatus(conn_) != CONNECTION_OK) why = "lost the server: " + why;
        failed = database_error(cause::failed, name_ + ": " + why);
      }
      PQclear(r);
    }
    if (failed) throw *failed;
  }

  bool has_table(const std::string &table) override {
    const value p{value::text, 0, 0, table};
    return !query(
                "SELECT 1 FROM pg_catalog.pg_tables WHERE schemaname = current_schema() AND "
                "tablename = $1",
                {&p, 1})
                .rows.empty();
  }
  bool is_empty() override {
    return query(
               "SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON "
               "n.oid = c.relnamespace WHERE n.nspname = current_schema() LIMIT 1")
        .rows.empty();
  }

  void begin_runs() override {
    PGresult *r = PQexec(conn_, "COPY runs FROM STDIN");
    if (PQresultStatus(r) != PGRES_COPY_IN) {
      PQclear(r);
      fail();
    }
    PQclear(r);
    copy_.clear();
  }
  void add_run(std::span<const value> row) override {
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k) copy_ += '\t';
      const value &v = row[k];
      switch (v.kind) {
        case value::null: copy_ += "\\N"; break;
        case value::integer: {
          char buf[24];
          copy_.append(buf, std::to_chars(buf, buf + sizeof buf, v.i).ptr);
          break;
        }
        case value::real: append_real(copy_, v.r); break;
        case value::text:
          for (char c : v.s) {
            switch (c) {
              case '\\': copy_ += "\\\\"; break;
              case '\t': copy_ += "\\t"; break;
              case '\n': copy_ += "\\n"; break;
              case '\r': copy_ += "\\r"; break;
              default: copy_ += c;
            }
          }
          break;
        case value::bytes: {
          static constexpr char hex[] = "0123456789abcdef";
          copy_ += "\\\\x";
          for (unsigned char c : v.s) {
            copy_ += hex[c >> 4];
            copy_ += hex[c & 15];
          }
          break;
        }
      }
    }
    copy_ += '\n';
    if (copy_.size() >= (1u << 20)) send_copy();
  }
  void end_runs() override {
    send_copy();
    if (PQputCopyEnd(conn_, nullptr) != 1) fail();
    PGresult *r = PQgetResult(conn_);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string why = ok ? "" : trimmed(PQresultErrorMessage(r));
    PQclear(r);
    while ((r = PQgetResult(conn_)) != nullptr) PQclear(r);
    if (!ok) throw database_error(cause::failed, name_ + ": " + why);
  }

 private:
  void send_copy() {
    if (copy_.empty()) return;
    if (PQputCopyData(conn_, copy_.data(), static_cast<int>(copy_.size())) != 1) fail();
    copy_.clear();
  }

  [[noreturn]] void fail(PGresult *r = nullptr) {
    std::string why = trimmed(r ? PQresultErrorMessage(r) : PQerrorMessage(conn_));
    if (why.empty()) why = trimmed(PQerrorMessage(conn_));
    if (PQstatus(conn_) != CONNECTION_OK) why = "lost the server: " + why;
    const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
    const bool read_only = state && std::string(state) == "25006";
    if (r) PQclear(r);
    throw database_error(read_only ? cause::refused : cause::failed, name_ + ": " + why);
  }

  // Parameters as libpq takes them: text, but bytes as they are.
  struct parameters {
    explicit parameters(std::span<const value> params)
        : texts(params.size()),
          pointers(params.size()),
          lengths(params.size()),
          formats(params.size()) {
      for (std::size_t k = 0; k < params.size(); ++k) {
        const value &v = params[k];
        switch (v.kind) {
          case value::null: break;
          case value::integer: texts[k] = std::to_string(v.i); break;
          case value::real: append_real(texts[k], v.r); break;
          case value::text:
          case value::bytes: texts[k] = std::string(v.s); break;
        }
        pointers[k] = v.kind == value::null ? nullptr : texts[k].c_str();
        lengths[k] = static_cast<int>(texts[k].size());
        formats[k] = v.kind == value::bytes ? 1 : 0;
      }
    }
    std::vector<std::string> texts;
    std::vector<const char *> pointers;
    std::vector<int> lengths, formats;
  };

  // Column `c` of a binary result's row.
  value binary(PGresult *r, int c) const {
    if (PQgetisnull(r, 0, c)) return {};
    const auto *p = reinterpret_cast<const unsigned char *>(PQgetvalue(r, 0, c));
    const auto n = static_cast<std::size_t>(PQgetlength(r, 0, c));
    const auto big_endian = [&] {
      std::uint64_t u = 0;
      for (std::size_t k = 0; k < n; ++k) u = u << 8 | p[k];
      return u;
    };
    switch (PQftype(r, c)) {
      case int2_oid: return {value::integer, static_cast<std::int16_t>(big_endian()), 0, {}};
      case int4_oid: return {value::integer, static_cast<std::int32_t>(big_endian()), 0, {}};
      case int8_oid: return {value::integer, static_cast<std::int64_t>(big_endian()), 0, {}};
      case float4_oid:
        return {value::real, 0, std::bit_cast<float>(static_cast<std::uint32_t>(big_endian())), {}};
      case float8_oid: return {value::real, 0, std::bit_cast<double>(big_endian()), {}};
      case bytea_oid: return {value::bytes, 0, 0, {reinterpret_cast<const char *>(p), n}};
      default: return {value::text, 0, 0, {reinterpret_cast<const char *>(p), n}};
    }
  }

  // The rest of a query's results, let go.
  void drain() {
    while (PGresult *r = PQgetResult(conn_)) PQclear(r);
  }

  PGresult *run(const std::string &sql, std::span<const value> params) {
    const parameters p(params);
    // Without parameters, several statements may go at once.
    PGresult *r = params.empty()
                      ? PQexec(conn_, sql.c_str())
                      : PQexecParams(conn_, sql.c_str(), static_cast<int>(params.size()), nullptr,
                                     p.pointers.data(), p.lengths.data(), p.formats.data(), 0);
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(r);
    return r;
  }

  std::string name_;
  PGconn *conn_ = nullptr;
  std::string copy_;
};

}  // namespace

std::unique_ptr<database> open_postgresql(const std::string &connection) {
  return std::make_unique<postgresql_database>(connection);
}

bool has_postgresql() { return true; }

}  // namespace zacc::history
