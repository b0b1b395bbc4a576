// The records of a history that one question needs, read through the
// indexes: those of a period (by run_date, and the few without a calendar
// date whose date key falls inside it, by an index of their own) and of
// given identifiers (by their columns), each as the reports see it (the record buffer after the
// fill rule, in the full layout), in file order, file by file. Since each
// is then a whole full layout, a pass over them alone gives the figures a
// pass over the files gives for that question: the fill rule has nothing
// left to take from the records that were not read.
#ifndef ZACC_HISTORY_HISTORY_SELECTION_H
#define ZACC_HISTORY_HISTORY_SELECTION_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/os.h"
#include "database.h"

namespace zacc::history {

struct selection_request {
  std::string from, to;  // YYYY-MM-DD of the period's ends; "" for an open end
  // (identifier kind 1..5, names): a record must have one of the names of
  // each.
  std::vector<std::pair<std::int64_t, std::vector<std::string>>> filters;
  // Whether the question groups by the project ID, whose rule drops the
  // period's first record when its project is blank: that record is then
  // read whatever the filters.
  bool project_rule = false;
};

// The statement that selects the rows (source_id, record_offset,
// record_length, raw, in no order), and its parameters: for the plans.
std::string selection_sql(const selection_request &asked, std::vector<std::string> &params);
// The statement that finds the records without a calendar date (their
// date fields and place), which a period reads apart.
std::string undated_sql(dialect d);

// The selected records written, framed, to a file without a name in the
// directory for temporary files. They are held in memory on the way, to be
// put in file order: about 1.5 KB a record (some 120 MB for a month of a
// 10,000,000-record decade). Throws database_error for the database,
// an internal tool_error for the temporary file.
class selected_records {
 public:
  selected_records(database &db, const selection_request &asked);
  // The file as the input layer opens it.
  const std::string &path() const { return path_; }
  std::int64_t records() const { return records_; }

 private:
  tools::os::file_handle file_;
  std::string path_;
  std::int64_t records_ = 0;
};

}  // namespace zacc::history

#endif
