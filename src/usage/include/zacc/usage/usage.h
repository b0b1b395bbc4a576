// Usage figures of an accounting file grouped by one or two identifier
// kinds and, optionally, a calendar period, from one pass over the file.
//
// A group's figures are those of an identifier's pass in zacc-report: the
// same scan steps (record buffer and its fill rule, period test, comparison
// name, project rule, abnormal ends) and the same accumulators, in record
// order, so that the figures of a group of one kind are the same doubles
// as that identifier's in zacc-report --json. Figures add: the figures of
// several groups are the sum of theirs.
#ifndef ZACC_USAGE_USAGE_H
#define ZACC_USAGE_USAGE_H

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zacc::usage {

inline constexpr int class_count = 8;  // run classes 1..8: STD EDIT COST DRS TGS ADA PCES PROP
inline constexpr int sp_class_count = 5;
inline constexpr int resource_type_count = 100;
inline constexpr std::size_t max_group_kinds = 2;

enum class period_kind { none, day, week, month, quarter, year };

// The period's name on the command line ("day", ...); "" for none.
std::string_view period_name(period_kind kind);
// The kind named `name`, or false.
bool find_period(std::string_view name, period_kind &kind);

// A calendar period of a run, by its record's date as recorded: `key`
// orders periods (the no-date period, for a date the calendar does not
// have, last); period_text names it: 2024-03-05, 2024-W09 (ISO week),
// 2024-03, 2024-Q1, 2024, or "" for the no-date period.
struct period {
  std::int64_t key = 0;
  bool operator==(const period &) const = default;
};
inline constexpr std::int64_t no_date_period_key = INT64_MAX;
period period_of(period_kind kind, std::int64_t month, std::int64_t day, std::int64_t year);
std::string period_text(period_kind kind, period p);

// Month, day, year; all 0 for none.
struct run_date {
  std::int64_t month = 0, day = 0, year = 0;
  bool operator==(const run_date &) const = default;
};

// The figures of a group. Every member adds over groups (the dates take
// the earlier and the later).
struct figures {
  std::int64_t records = 0;                               // matching records, full and short
  std::int64_t runs = 0;                                  // full records
  std::int64_t short_records = 0;                         // short records
  std::int64_t abnormal = 0;                              // runs that ended abnormally
  std::array<std::int64_t, class_count> runs_by_class{};  // runs of class 1..8 at [0..7]
  std::int64_t unclassified_runs = 0;                     // runs of no class
  std::array<std::int64_t, class_count> it_runs{};        // counted input translator parts
  std::array<std::int64_t, class_count> sp_runs{};        // counted simulation program parts
  std::array<double, class_count> it_cpu_by_class{};      // accepted CPU seconds of counted parts
  std::array<double, class_count> sp_cpu_by_class{};
  std::int64_t it_runs_total = 0, sp_runs_total = 0;  // over the 8 classes
  double it_cpu_seconds = 0.0;                        // over the 8 classes, summed in class order
  double sp_cpu_seconds = 0.0;
  double matched_sp_cpu_seconds = 0.0;  // accepted SP CPU seconds of every matching record
  double run_sp_cpu_seconds = 0.0;      // accepted SP CPU seconds of the runs
  double resource_units = 0.0;          // of the runs whose SP part counted, each run summed first
  double vfru_used = 0.0;               // VFRU used of the runs, each below 1.0e7
  std::array<std::int64_t, resource_type_count> usage_by_type{};  // type t at [t-1]
  std::array<double, resource_type_count> units_by_type{};
  run_date first_run, last_run;  // of the runs with a calendar date
};

struct group {
  period when;                                     // key 0 when no period is asked
  std::array<std::string, max_group_kinds> names;  // per kind, trailing blanks trimmed
  std::array<std::array<unsigned char, 64>, max_group_kinds> name_words{};  // as compared
  figures totals;
};

struct id_filter {
  std::int64_t kind = 0;           // 1..5
  std::vector<std::string> names;  // "**BLANK*" for the blank identifier
};

struct request {
  std::vector<std::int64_t> kinds;  // 1 or 2 identifier kinds (1..5), outermost first
  period_kind per = period_kind::none;
  // Date keys (year * 10000 + month * 100 + day) of the period; either 0:
  // every record is inside.
  std::int64_t lower_key = 0, upper_key = 0;
  std::vector<id_filter> filters;  // a record must match every one
  // Threads that take the groups' records besides the reading one; 1: none
  // (the figures are the same whatever the number). Over a file's bytes
  // (tally_bytes): the threads that walk it.
  int workers = 1;
  // Whether the figures by resource type (usage_by_type, units_by_type)
  // are wanted; without them they stay 0 and each run is read less.
  bool by_type = true;
  // Asked now and then by a walk in place (tally_bytes): once it answers
  // true, the walk gives up (nullopt), for the caller's unit, which then
  // reads as ended, to end the pass at once.
  bool (*stop_requested)() = nullptr;
};

struct result {
  // Sorted by period, then by the names' words in kind order. Only
  // identifiers that a full record of the period names make groups (as
  // zacc-report lists identifiers); a short record counts in the group of
  // its identifiers and period when they have one.
  std::vector<group> groups;
  std::int64_t records_read = 0;
};

// "STD" .. "PROP" for class 1..8.
std::string_view class_name(int class_number);
// The resource type's name for type 1..100 ("STMBAL", ...).
std::string_view resource_type_name(int type);

// One pass over the open kvdms accounting unit `unit`. Throws
// std::invalid_argument for a request that is not one (no kind, more than
// two, a kind twice, a kind outside 1..5), std::bad_alloc when memory runs
// out. Damage in the file ends the pass there, as kvdms tells it.
result tally(std::int32_t unit, const request &request);

// Records handed over one at a time, in file order, each as the file holds
// it (a history's rows, say). next() gives the next record's bytes, valid
// until the following call; false at the end.
class record_feed {
 public:
  virtual ~record_feed() = default;
  virtual bool next(std::span<const unsigned char> &record) = 0;
};

// The same pass over the records `feed` gives, read once: the figures
// are those of tally over a file of those records. Throws what tally
// throws.
result tally_feed(record_feed &feed, const request &request);

// The same pass over a whole accounting file held in memory (a mapping that
// stays valid while the call runs): its frames walked in place, cut into
// ranges (zacc/accounting/frame_ranges.h) that up to request.workers
// threads walk at once, then each group's records taken in file order, so
// that the figures are those of tally over the same file, bit for bit.
// `ranges`: at most that many (0: as many as the threads want). nullopt
// when a frame is not a sound record (damage, a record being written) or
// the ranges do not meet, or when the request's stop_requested answers
// true: the caller then reads the file through a unit. Throws what tally
// throws.
std::optional<result> tally_bytes(std::span<const unsigned char> file, const request &request,
                                  std::size_t ranges = 0);

}  // namespace zacc::usage

#endif
