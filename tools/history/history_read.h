// Reading a history back: the database opened only to read, checked to be
// a history of the schema version this build reads, and its records as
// they were loaded, file by file in their order there.
#ifndef ZACC_HISTORY_HISTORY_READ_H
#define ZACC_HISTORY_HISTORY_READ_H

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "database.h"

namespace zacc::history {

// TARGET opened to read, in a read transaction (a load beside it is not
// seen). Throws database_error: refused for a database that is no
// history, holds none yet, or is of another schema version than this
// build's (a load brings an older one up to date).
std::unique_ptr<database> open_history(const std::string &target);

// A file the history has records of.
struct history_source {
  std::int64_t source_id = 0;
  std::string name;  // as it was named when first loaded
  std::int64_t records = 0;
};

// The files in the order they were first loaded.
std::vector<history_source> history_sources(database &db);

// The bytes of each record of `source_id`, in their order in the file; a
// span valid during the call only.
void each_record(database &db, std::int64_t source_id,
                 const std::function<void(std::span<const unsigned char>)> &each);

}  // namespace zacc::history

#endif
