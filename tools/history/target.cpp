#include <cctype>

#include "database.h"

namespace zacc::history {

namespace {

bool starts_with(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// "scheme://..." of some other kind of server than ours.
bool names_another_server(const std::string &target) {
  const std::size_t at = target.find("://");
  if (at == std::string::npos || at == 0) return false;
  for (std::size_t k = 0; k < at; ++k) {
    const unsigned char c = static_cast<unsigned char>(target[k]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<database> open_database(const std::string &target, access a) {
  using cause = database_error::cause;
  if (target.empty())
    throw database_error(cause::usage,
                         "--db: empty; give a SQLite file or a postgresql:// connection string");
  if (starts_with(target, "postgresql://") || starts_with(target, "postgres://")) {
    if (!has_postgresql()) throw database_error(cause::usage, "--db: this build has no PostgreSQL");
    return open_postgresql(target);
  }
  if (names_another_server(target))
    throw database_error(cause::usage,
                         "--db " + target.substr(0, target.find("://") + 3) +
                             "...: neither a SQLite file nor a postgresql:// connection string");
  return open_sqlite(target, a);
}

}  // namespace zacc::history
