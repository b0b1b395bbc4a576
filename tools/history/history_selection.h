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

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "database.h"
#include "zacc/format/framing.h"
#include "zacc/format/record_layout.h"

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
// With `rowid_span` (SQLite, a period and no identifiers), the rows of
// the rowids $N+1 to $N+2 (after the period's N parameters) in the
// table's order, for a period whose rows lie together: rowid_span_sql
// gives their first and last rowid and their count, by the date's index.
std::string selection_sql(const selection_request &asked, std::vector<std::string> &params,
                          bool rowid_span = false);
std::string rowid_span_sql(const selection_request &asked);
// The statements that find the records without a calendar date (their
// date fields and place), which a period reads apart: those of the years
// $1 to $2 whose date key stays inside their year, and the others.
std::string undated_sql(dialect d);
// With `distinct`, the others' distinct date fields alone (year, month,
// day).
std::string odd_dates_sql(dialect d, bool distinct = false);

using place = std::pair<std::int64_t, std::int64_t>;  // source_id, record_offset

// What a selection reads: the statement and its parameters (which refer
// to texts held here: not to be moved), and the period's records without
// a calendar date that the filters keep, held (few).
struct selection_plan {
  selection_plan(database &db, const selection_request &asked);
  selection_plan(const selection_plan &) = delete;
  selection_plan &operator=(const selection_plan &) = delete;

  struct held {
    place at;
    std::string raw;
  };
  std::string sql;
  std::vector<std::string> texts;
  std::vector<value> params;
  std::vector<held> extra;  // in file order
};

// The selected records one at a time, as the reports see them, straight
// from the database's rows (no copy where the row's bytes are whole), as
// long as the rows come in file order: they come in the index's order,
// which is the files' when runs were written as they ended. Throws
// database_error.
class streamed_records {
 public:
  streamed_records(database &db, const selection_request &asked);
  // Whether the database hands its rows one at a time (open_rows): else
  // next() gives nothing.
  bool streams() const { return rows_ != nullptr; }
  // The next record, in the full layout's size, valid until the next
  // call; false at the end, or at a record that comes before the one
  // before it (out_of_order then says so: the records given so far are
  // not all of the selection).
  bool next(std::span<const unsigned char> &record);
  bool out_of_order() const { return out_of_order_; }
  std::int64_t records() const { return records_; }

 private:
  database &db_;
  const selection_plan plan_;
  std::unique_ptr<database::row_cursor> rows_;
  std::span<const value> row_;
  bool row_pending_ = false, rows_ended_ = false, out_of_order_ = false;
  std::size_t next_extra_ = 0;
  place last_{};
  std::int64_t records_ = 0;
  std::array<unsigned char, format::full_record_size> filled_{};
};

// The selected records framed as in an accounting file, in memory, in
// file order, for the usage pass's walk over bytes in place: each record's
// bytes copied once, from the database's page to its frame (about 1.5 KB
// a record, some 120 MB for a month of a 10,000,000-record decade). The
// rows come in the index's order; the frames are put in file order
// afterwards only when they were not. Throws database_error for the
// database, an internal tool_error when memory cannot be had.
class selected_records {
 public:
  selected_records(database &db, const selection_request &asked);
  ~selected_records();
  selected_records(const selected_records &) = delete;
  selected_records &operator=(const selected_records &) = delete;

  // Valid while this lives.
  std::span<const unsigned char> bytes() const { return {frames_, records_ * frame_size}; }
  std::int64_t records() const { return static_cast<std::int64_t>(records_); }

  static constexpr std::size_t frame_size = format::full_record_size + 2 * format::marker_size;

 private:
  unsigned char *frames_ = nullptr;
  std::size_t records_ = 0;
  std::size_t reserved_ = 0;  // bytes of frames_'s mapping
};

}  // namespace zacc::history

#endif
