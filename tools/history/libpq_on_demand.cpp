// The PostgreSQL client library, loaded when a history in PostgreSQL is
// first spoken to rather than when zacc-acct starts: linked, it and the
// libraries it needs (TLS, Kerberos, LDAP: some thirty) took about 3 ms of
// every start, of every command, most of which never use it.
//
// The functions the history calls are defined here with libpq's own
// declarations, each forwarding to the library's. When the library cannot
// be loaded, no connection is made: PQconnectdb and PQconninfoParse answer
// as libpq does when it fails, and the message says which library could
// not be loaded and why.
#include "libpq_on_demand.h"

#include <dlfcn.h>
#include <libpq-fe.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The soname of libpq, the same since PostgreSQL 8.
constexpr const char *library_name = "libpq.so.5";

struct client_library {
  void *handle = nullptr;
  // Why it could not be loaded, as libpq ends its messages.
  char failure[512] = {};

  client_library() noexcept {
    handle = ::dlopen(library_name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char *why = ::dlerror();
      std::snprintf(failure, sizeof failure,
                    "the PostgreSQL client library %s cannot be loaded: %s\n", library_name,
                    why ? why : "no reason given");
    }
  }
};

const client_library &library() {
  static const client_library loaded;
  return loaded;
}

// The library's own `name`, of the type of `ours`; null when the library
// or the name is not there.
template <class F>
F *real(F *ours, const char *name) {
  (void)ours;
  static_assert(sizeof(void *) == sizeof(F *));
  const client_library &l = library();
  if (l.handle == nullptr) return nullptr;
  void *p = ::dlsym(l.handle, name);
  F *f;
  std::memcpy(&f, &p, sizeof f);
  return f;
}

// A message for the caller to free with PQfreemem, as libpq's are; null
// when there is no memory for it.
char *copied(const char *text) {
  const std::size_t n = std::strlen(text) + 1;
  char *p = static_cast<char *>(std::malloc(n));
  if (p != nullptr) std::memcpy(p, text, n);
  return p;
}

}  // namespace

const char *zacc::history::libpq_load_failure() noexcept {
  return library().handle == nullptr ? library().failure : nullptr;
}

// Each looks its function up once; the lookup of a function that has been
// called before is a load.
#define ZACC_LIBPQ_CALL(name, failed, ...)     \
  static auto *const f = real(&::name, #name); \
  if (f == nullptr) return failed;             \
  return f(__VA_ARGS__)

extern "C" {

PQconninfoOption *PQconninfoParse(const char *conninfo, char **errmsg) {
  static auto *const f = real(&::PQconninfoParse, "PQconninfoParse");
  if (f == nullptr) {
    if (errmsg != nullptr) *errmsg = copied(library().failure);
    return nullptr;
  }
  return f(conninfo, errmsg);
}
void PQfreemem(void *ptr) {
  static auto *const f = real(&::PQfreemem, "PQfreemem");
  // Without the library, the only memory handed out is copied()'s.
  if (f == nullptr) return std::free(ptr);
  f(ptr);
}
void PQconninfoFree(PQconninfoOption *connOptions) {
  ZACC_LIBPQ_CALL(PQconninfoFree, void(), connOptions);
}
PGconn *PQconnectdb(const char *conninfo) { ZACC_LIBPQ_CALL(PQconnectdb, nullptr, conninfo); }
ConnStatusType PQstatus(const PGconn *conn) { ZACC_LIBPQ_CALL(PQstatus, CONNECTION_BAD, conn); }
char *PQerrorMessage(const PGconn *conn) {
  static auto *const f = real(&::PQerrorMessage, "PQerrorMessage");
  // Never written to by its callers, as libpq's own.
  if (f == nullptr) return const_cast<char *>(library().failure);
  return f(conn);
}
void PQfinish(PGconn *conn) { ZACC_LIBPQ_CALL(PQfinish, void(), conn); }
PGTransactionStatusType PQtransactionStatus(const PGconn *conn) {
  ZACC_LIBPQ_CALL(PQtransactionStatus, PQTRANS_UNKNOWN, conn);
}
PGresult *PQexec(PGconn *conn, const char *query) { ZACC_LIBPQ_CALL(PQexec, nullptr, conn, query); }
void PQclear(PGresult *res) { ZACC_LIBPQ_CALL(PQclear, void(), res); }
int PQnfields(const PGresult *res) { ZACC_LIBPQ_CALL(PQnfields, 0, res); }
int PQntuples(const PGresult *res) { ZACC_LIBPQ_CALL(PQntuples, 0, res); }
int PQgetisnull(const PGresult *res, int tup_num, int field_num) {
  ZACC_LIBPQ_CALL(PQgetisnull, 1, res, tup_num, field_num);
}
char *PQgetvalue(const PGresult *res, int tup_num, int field_num) {
  ZACC_LIBPQ_CALL(PQgetvalue, nullptr, res, tup_num, field_num);
}
int PQgetlength(const PGresult *res, int tup_num, int field_num) {
  ZACC_LIBPQ_CALL(PQgetlength, 0, res, tup_num, field_num);
}
Oid PQftype(const PGresult *res, int field_num) { ZACC_LIBPQ_CALL(PQftype, 0, res, field_num); }
unsigned char *PQunescapeBytea(const unsigned char *strtext, size_t *retbuflen) {
  ZACC_LIBPQ_CALL(PQunescapeBytea, nullptr, strtext, retbuflen);
}
PGresult *PQexecParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                       const char *const *paramValues, const int *paramLengths,
                       const int *paramFormats, int resultFormat) {
  ZACC_LIBPQ_CALL(PQexecParams, nullptr, conn, command, nParams, paramTypes, paramValues,
                  paramLengths, paramFormats, resultFormat);
}
int PQsendQueryParams(PGconn *conn, const char *command, int nParams, const Oid *paramTypes,
                      const char *const *paramValues, const int *paramLengths,
                      const int *paramFormats, int resultFormat) {
  ZACC_LIBPQ_CALL(PQsendQueryParams, 0, conn, command, nParams, paramTypes, paramValues,
                  paramLengths, paramFormats, resultFormat);
}
int PQsetSingleRowMode(PGconn *conn) { ZACC_LIBPQ_CALL(PQsetSingleRowMode, 0, conn); }
PGresult *PQgetResult(PGconn *conn) { ZACC_LIBPQ_CALL(PQgetResult, nullptr, conn); }
ExecStatusType PQresultStatus(const PGresult *res) {
  ZACC_LIBPQ_CALL(PQresultStatus, PGRES_FATAL_ERROR, res);
}
char *PQresultErrorMessage(const PGresult *res) {
  static char none[] = "";
  ZACC_LIBPQ_CALL(PQresultErrorMessage, none, res);
}
char *PQresultErrorField(const PGresult *res, int fieldcode) {
  ZACC_LIBPQ_CALL(PQresultErrorField, nullptr, res, fieldcode);
}
int PQputCopyData(PGconn *conn, const char *buffer, int nbytes) {
  ZACC_LIBPQ_CALL(PQputCopyData, -1, conn, buffer, nbytes);
}
int PQputCopyEnd(PGconn *conn, const char *errormsg) {
  ZACC_LIBPQ_CALL(PQputCopyEnd, -1, conn, errormsg);
}

}  // extern "C"
