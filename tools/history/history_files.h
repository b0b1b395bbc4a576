// A history's records as accounting files again, for a tool that reads
// them through its one input layer as it reads the files that were
// loaded: each file the history has records of is written out, its
// records in their order there, framed as the engine frames them, to a
// file without a name in the directory for temporary files (TMPDIR),
// gone when the process ends. The library then reads the records as they
// were in the files, and the fill rule takes them as it took them there.
#ifndef ZACC_HISTORY_HISTORY_FILES_H
#define ZACC_HISTORY_HISTORY_FILES_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/os.h"
#include "database.h"

namespace zacc::history {

class history_files {
 public:
  // Reads every record of `db` (open_history). Throws database_error for
  // the database, and an internal tool_error for a temporary file that
  // cannot be made or written (a full disk).
  explicit history_files(database &db);

  // The files as the input layer opens them, in the order they were first
  // loaded (at least one: a history without files gives one empty file).
  const std::vector<std::string> &paths() const { return paths_; }
  // The names they were loaded by, in that order.
  const std::vector<std::string> &names() const { return names_; }
  std::int64_t records() const { return records_; }

 private:
  std::vector<tools::os::file_handle> files_;
  std::vector<std::string> paths_;
  std::vector<std::string> names_;
  std::int64_t records_ = 0;
};

}  // namespace zacc::history

#endif
