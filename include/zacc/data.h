// The figures of a report call in full: libzacc_data runs the same engine
// as ZACC_ACTRPT over the same inputs and gives back every figure the text
// reports print, at full precision and without their columns' limits, and
// some they do not print (figures by month, first and last run dates).
// With text reports asked for, the call writes them too, in the same pass.
//
// A call reads the accounting file on a kvdms unit and writes text reports
// to kvdms units, so it is subject to what zacc.h says of calls: calls must
// not overlap, and they read and write the same process-wide records.
#ifndef ZACC_DATA_H
#define ZACC_DATA_H

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zacc/data_export.h"

namespace zacc::data {

inline constexpr int class_count = 8;     // run classes 1..8: STD EDIT COST DRS TGS ADA PCES PROP
inline constexpr int sp_class_count = 5;  // classes 1..5 have simulation-program figures
inline constexpr int characteristic_count = 31;  // named problem characteristics, slots 1..31
inline constexpr int resource_type_count = 100;  // resource types 1..100

// "STD" .. "PROP" for class 1..8; "GARB" otherwise.
ZACC_DATA_API std::string_view class_name(int class_number);
// The characteristic's name for slot 1..31; "" otherwise.
ZACC_DATA_API std::string_view characteristic_name(int slot);
// The resource type's name for type 1..100; "" otherwise.
ZACC_DATA_API std::string_view resource_type_name(int type);
// Type numbers in the order the resource units blocks print them.
ZACC_DATA_API const std::array<int, resource_type_count> &resource_print_order();

// Month, day, year as the call gives them; all 0 stands for no date.
struct date {
  std::int64_t month = 0, day = 0, year = 0;
  bool operator==(const date &) const = default;
};

// Whether `d` names a day of the calendar, years 1 to 9999 (a record's date
// fields may hold anything).
ZACC_DATA_API bool is_calendar_date(const date &d);

// The two steps of a run with figures by class, in the order the reports
// show them: the input translator ("it") and the simulation program ("sp").
enum class_step : std::size_t { it_step = 0, sp_step = 1 };
struct class_step_kind {
  std::string_view key;  // the step's member in the documents
  int class_count;       // the classes its figures are shown for: 1..class_count
};
inline constexpr std::array<class_step_kind, 2> class_steps{
    {{"it", class_count}, {"sp", sp_class_count}}};

// One step (input translator or simulation program) of one class.
struct step_figures {
  std::int64_t runs = 0;           // parts counted (not those that ended abnormally)
  double cpu_seconds_total = 0.0;  // of the accepted CPU times (0 <= t < 100000)
  double cpu_seconds_min = 0.0;    // 0 when none was accepted
  double cpu_seconds_max = 0.0;
  double cpu_seconds_avg = 0.0;   // total / accepted
  std::int64_t cpu_rejected = 0;  // counted parts whose CPU time was not accepted
};

struct class_figures {
  step_figures it;
  step_figures sp;
  std::int64_t link_runs = 0;    // counted SP parts with IT return code 1 or 3
  std::int64_t oldmod_runs = 0;  // counted SP parts with IT return code 2 or 4

  step_figures &step(class_step k) { return k == sp_step ? sp : it; }
  const step_figures &step(class_step k) const { return k == sp_step ? sp : it; }
};

// The totals line of a class table: over all 8 classes.
struct class_totals {
  std::int64_t it_runs = 0, sp_runs = 0, link_runs = 0, oldmod_runs = 0;
  double it_cpu_seconds = 0.0, sp_cpu_seconds = 0.0;

  std::int64_t &runs(class_step k) { return k == sp_step ? sp_runs : it_runs; }
  std::int64_t runs(class_step k) const { return k == sp_step ? sp_runs : it_runs; }
  double &cpu_seconds(class_step k) { return k == sp_step ? sp_cpu_seconds : it_cpu_seconds; }
  double cpu_seconds(class_step k) const { return k == sp_step ? sp_cpu_seconds : it_cpu_seconds; }
};

// What the summary's class tables print of a step over all identifiers
// besides its class figures.
struct grand_step_figures {
  step_figures figures;
  std::int64_t most_runs = 0;     // of an identifier active in the class
  std::int64_t fewest_runs = 0;   // likewise; 0 while none is
  std::int64_t average_runs = 0;  // runs / listed identifiers, truncated
};

struct grand_class_figures {
  grand_step_figures it;
  grand_step_figures sp;
  std::int64_t link_runs = 0, oldmod_runs = 0;
  std::int64_t active_identifiers = 0;  // identifiers with IT or SP runs in the class

  grand_step_figures &step(class_step k) { return k == sp_step ? sp : it; }
  const grand_step_figures &step(class_step k) const { return k == sp_step ? sp : it; }
};

struct characteristic_figures {
  std::int64_t sum = 0, accepted = 0, minimum = 0, maximum = 0, average = 0;
};

struct resource_figures {
  std::int64_t usage = 0;  // sum of the usage counts below 1000
  double units = 0.0;      // sum of the resource units
};

// The runs (full records) of one calendar month of their records' dates.
struct month_figures {
  std::int64_t year = 0, month = 0;  // both 0: runs whose date is no calendar date
  std::int64_t runs = 0;
  std::int64_t abnormal_count = 0;
  std::array<std::int64_t, class_count> runs_by_class{};  // class 1..8 at [0..7]
  std::int64_t unclassified_runs = 0;                     // runs of no class
  double sp_cpu_seconds = 0.0;                            // accepted SP CPU seconds of the runs
  double vfru_run_log = 0.0;                              // VFRU used as the run log adds it up
  double vfru_resource_units = 0.0;  // resource units of the runs whose SP part counted
};

// A row of the run analysis matrix.
struct matrix_figures {
  std::array<std::int64_t, class_count> it_runs{};
  std::array<std::int64_t, sp_class_count> sp_runs{};
  std::int64_t sp_runs_total = 0;     // classes 1..5
  double resource_units_total = 0.0;  // the VFRU column: resource units of counted SP parts
  double sp_cpu_seconds_total = 0.0;  // the CPU-SEC column: of all matching records
  std::int64_t run_count = 0;         // full records
  std::int64_t abnormal_count = 0;
};

// The closing of an identifier's run log and its listing lines.
struct run_log_figures {
  std::int64_t matched_count = 0;  // matching records, full and short ("TOTAL NO OF RUNS")
  std::int64_t run_count = 0;      // full records (the listings' "TOTAL RUNS")
  std::int64_t short_count = 0;
  std::int64_t abnormal_count = 0;
  double vfru_total = 0.0;  // VFRU used of the runs, each below 1.0e7
};

struct identifier_data {
  std::int64_t position = 0;  // in the call's list, 1-based
  std::string name;           // its 8 text words, trailing blanks trimmed
  matrix_figures matrix;
  run_log_figures run_log;
  std::array<class_figures, class_count> classes{};  // class 1..8 at [0..7]
  class_totals class_total;
  std::array<characteristic_figures, characteristic_count> characteristics{};  // slot k at [k-1]
  std::array<resource_figures, resource_type_count> resources{};               // type t at [t-1]
  std::vector<month_figures> months;   // calendar order, a month of no date last
  date first_run_date, last_run_date;  // of its runs with a calendar date; 0 when none
};

struct totals_data {
  std::int64_t identifier_count = 0;     // listed, as the matrix totals line prints it
  std::int64_t processed_count = 0;      // identifiers reported
  std::int64_t transaction_records = 0;  // the listings' total, the matrix totals line's TOT
  matrix_figures matrix;                 // sums of the rows (sp_runs_total: classes 1..5)
  double matrix_vfru_total = 0.0;        // the matrix totals line's VFRU: run-log VFRU of all rows
  std::array<grand_class_figures, class_count> classes{};
  class_totals class_total;
  std::array<characteristic_figures, characteristic_count> characteristics{};
  std::array<resource_figures, resource_type_count> resources{};
  double resource_units_in_range_total = 0.0;  // the summary's TOTAL VFRU: types within 0..1.0e7
  // The types that total leaves out (grand units negative, or 1.0e7 and
  // more), and their units: what the summary's TOTAL VFRU does not show.
  std::int64_t resource_types_left_out = 0;
  double resource_units_left_out = 0.0;
  std::vector<month_figures> months;
  date first_run_date, last_run_date;
};

// Numbers a text report unit printed as asterisks, too wide for their columns.
struct unit_overflow {
  std::int32_t unit = 0;
  std::int64_t fields = 0;
};

// How a call ended. After any end but complete the figures and the text
// reports are incomplete, and a host discards them.
enum class call_end {
  complete,
  write_failed,  // a text line could not be written (the unit says why)
  out_of_memory,
  temporary_file_failed,  // a temporary file could not be made, written or read back
  internal_error,
};

struct call_outcome {
  call_end end = call_end::complete;
  std::string directory;  // temporary_file_failed: the directory the file was in
  std::string cause;      // what failed, in the system's words; empty when complete
};

struct report_data {
  std::string site, version, platform;  // the headers' words, trimmed
  std::int64_t id_kind = 0;
  std::int64_t name_words = 0;
  date report_from, report_to, file_first, file_last;
  std::vector<identifier_data> identifiers;  // in the call's order
  totals_data totals;
  std::vector<unit_overflow> overflow;  // units with asterisks, in the order first seen
  bool text_complete = true;  // false: a text line did not go out and the call stopped there
  call_outcome outcome;
};

// One run as the run log lists it. The texts are the record's text fields,
// four characters of each word, trailing blanks trimmed.
struct run_row {
  std::int64_t position = 0;       // of its identifier
  std::int64_t record_number = 0;  // among the records of the report period
  date run_date;
  std::string date_text, time_text, kind, class_name, run_id;
  std::string account_no, project_id, project_name, user_name, input_file_name;
  int class_number = 0;  // 0: no class (a possible garbage record)
  bool abnormal = false;
  std::int64_t it_ran = 0, it_return_code = 0;
  double it_cpu_seconds = 0.0;
  std::int64_t sp_ran = 0, sp_return_code = 0;
  double sp_cpu_seconds = 0.0;
  double vfru_used = 0.0;
};

// Text word rows, as ZACC_ACTRPT's id_names: 8 words per identifier.
using name_row = std::array<std::int64_t, 8>;

// The units of the text reports, as ZACC_ACRCOM names them.
struct text_units {
  std::int32_t diagnostic = 0, summary = 0, detail = 0, progress = 0;
  std::int64_t page_length = 0;
};

struct report_request {
  std::int64_t id_kind = 0;
  std::int64_t name_words = 0;
  std::vector<name_row> identifiers;  // all selected, in this order; no limit on their number
  date file_first, file_last, report_from, report_to;
  std::int32_t accounting_unit = 0;  // an open kvdms accounting unit
  // Threads the call may use besides the calling thread, as for ZACC_ACTRPT
  // (zacc.h, "Worker threads"): 1 or less, none; at most ZACC_MAX_WORKERS
  // are used. kvdms's offer for the unit is not asked: this is the offer.
  std::int32_t workers = 1;
  std::optional<text_units> text;  // none: no text reports
  // Header words as DMS_TINFO holds them (text words).
  std::array<std::int64_t, 4> site_words{};
  std::array<std::int64_t, 2> version_words{};
  std::array<std::int64_t, 2> platform_words{};
  // Told every run, in the run log's order; the row is valid during the call.
  std::function<void(const run_row &)> on_run;
};

// Runs the call: the engine over the accounting unit, the text reports when
// asked for, and the figures. Progress goes to kvdms_note_progress and the
// host word of each full record to DMS_TINFO, as with ZACC_ACTRPT. How the
// call ended is in the result's outcome: no failure of the call is thrown
// or printed. What on_run throws ends the call and is thrown again.
ZACC_DATA_API report_data run_report(const report_request &request);

}  // namespace zacc::data

#endif
