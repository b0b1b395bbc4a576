#include "history_read.h"

#include "schema.h"

namespace zacc::history {

std::unique_ptr<database> open_history(const std::string &target) {
  using cause = database_error::cause;
  std::unique_ptr<database> db = open_database(target, access::read);
  db->begin_reading();
  const int version = schema_version_of(*db);
  if (version == 0)
    throw database_error(cause::refused,
                         db->name() + ": holds no history yet (zacc-acct load makes one)");
  if (version != schema_version)
    throw database_error(
        cause::refused,
        db->name() + ": its history is of schema version " + std::to_string(version) +
            ", this build reads version " + std::to_string(schema_version) +
            (version < schema_version ? " (a load with this build brings it up to date)" : ""));
  return db;
}

std::vector<history_source> history_sources(database &db) {
  std::vector<history_source> sources;
  const result r = db.query("SELECT source_id, name, records FROM sources ORDER BY source_id");
  for (const auto &row : r.rows) sources.push_back({row[0].i, std::string(row[1].s), row[2].i});
  return sources;
}

void each_record(database &db, std::int64_t source_id,
                 const std::function<void(std::span<const unsigned char>)> &each) {
  const value id{value::integer, source_id, 0, {}};
  db.each_row("SELECT raw FROM runs WHERE source_id = $1 ORDER BY record_offset", {&id, 1},
              [&](std::span<const value> row) {
                const std::string_view raw = row[0].s;
                each({reinterpret_cast<const unsigned char *>(raw.data()), raw.size()});
              });
}

}  // namespace zacc::history
