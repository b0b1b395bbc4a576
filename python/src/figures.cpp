#include "figures.h"

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "accounting_unit.h"
#include "call_plan.h"
#include "common/input/unit_problems.h"
#include "common/os.h"
#include "data_call.h"
#include "document_csv.h"
#include "document_json.h"
#include "exit_status.h"
#include "found_nothing.h"
#include "identifier_rows.h"
#include "left_out_notice.h"
#include "library_call.h"
#include "options.h"
#include "outputs.h"
#include "report_kinds.h"
#include "settings.h"
#include "survey.h"
#include "zacc/kvdms.h"

namespace zacc::python {

namespace {

using namespace report_tool;

// The unit the module reads accounting files on; the call lock keeps it to
// one call at a time.
constexpr std::int32_t accounting_unit_number = 1;
constexpr std::int32_t first_output_unit = 11;  // of the text reports

// The tool's default: past some eight threads the one reading thread cannot
// keep more busy.
constexpr int default_jobs_cap = 8;

// The columns of a table as the CSV writer's rows tell them.
class table_builder : public table_columns {
 public:
  explicit table_builder(table &t) : t_(t) {}
  void integer(std::string_view name, std::int64_t v) override {
    column &c = next(name, column::kind::integer);
    c.integers.back() = v;
  }
  void real(std::string_view name, double v) override {
    column &c = next(name, column::kind::real);
    c.reals.back() = v;
  }
  void text(std::string_view name, std::string_view v) override {
    column &c = next(name, column::kind::text);
    c.texts.back() = v;
  }
  void empty(std::string_view name) override {
    column &c = next(name, column::kind::none);
    c.missing.back() = 1;
    c.any_missing = true;
  }
  void end_row() override {
    ++t_.rows;
    at_ = 0;
  }

 private:
  // Every row tells the same columns in the same order; each gets a slot
  // of every kind, filled in by its kind's value.
  column &next(std::string_view name, column::kind k) {
    if (t_.rows == 0) t_.columns.emplace_back().name = name;
    column &c = t_.columns[at_++];
    if (k != column::kind::none) c.type = k;
    c.integers.push_back(0);
    c.reals.push_back(0.0);
    c.texts.emplace_back();
    c.missing.push_back(0);
    return c;
  }
  table &t_;
  std::size_t at_ = 0;
};

std::vector<table> tables_of(const report_document &doc) {
  std::vector<table> tables;
  for (const csv_table &t : csv_tables) {
    table &built = tables.emplace_back();
    std::string_view name = t.file_name;
    name.remove_suffix(name.size() - name.rfind('.'));
    built.name = name;
    table_builder builder(built);
    t.visit(builder, doc);
  }
  return tables;
}

std::string head_json(const report_document &doc) {
  const ordered_json whole = document_json(doc);
  ordered_json head = ordered_json::object();
  for (const char *member : {"header", "parameters", "input"}) head[member] = whole[member];
  return head.dump();
}

settings settings_of(const std::vector<std::string> &args, bool text) {
  std::vector<const char *> argv{"zacc-report"};
  for (const std::string &a : args) argv.push_back(a.c_str());
  std::ostringstream help;
  auto parsed = parse_options(static_cast<int>(argv.size()), argv.data(), help);
  if (!parsed) usage_error("no options to read: " + help.str());
  if (!text) {
    // No text reports: the figures alone, as for --no-text --json.
    parsed->no_text = true;
    parsed->json_path = "-";
  }
  return resolve(*parsed, std::getenv("ZACC_SITE_ID"));
}

// Heard, never said: the caller is told through the result. What was heard
// of the units in an earlier pass is forgotten.
void listen_afresh() {
  tools::listen_to_unit_problems();
  tools::forget_unit_problems(accounting_unit_number);
  for (std::size_t r = 0; r < report_kinds.size(); ++r)
    tools::forget_unit_problems(first_output_unit + static_cast<std::int32_t>(r));
}

// The survey of the open accounting files and the checks that follow it, as
// the tool makes them.
struct surveyed {
  file_survey survey;
  int jobs = 1;
  std::vector<std::string> warnings;
};

surveyed survey_of(const settings &s, const accounting_unit &accounting) {
  if (s.max_input_size) kvdms_set_input_limit(static_cast<std::int64_t>(*s.max_input_size));
  surveyed out;
  const auto [survey_from, survey_to] = survey_period(s.report_period, s.file_period);
  out.jobs = s.jobs ? *s.jobs : std::min(os::usable_processors(), default_jobs_cap);
  const survey_request asked{s.kind, s.name_words, survey_from, survey_to, true};
  out.survey = survey_accounting(accounting.unit(), asked, out.jobs);
  if (const std::string stopped = tools::input_stopped(accounting.unit()); !stopped.empty())
    throw tool_error(tools::input_stop_status(accounting.unit()), stopped);
  refuse_reversed_period(
      s, call_period(s.report_period, s.file_period ? s.file_period : out.survey.period));
  if (s.ids)
    out.warnings = unmatched_identifier_warnings(
        *s.ids, out.survey.ids, s.name_words, s.kind->option,
        date_key(survey_from) != 0 ? "in the report period" : "in the accounting file");
  if (const std::string nothing =
          nothing_found_warning(s, out.survey.period, !out.survey.ids.empty());
      !nothing.empty())
    out.warnings.push_back(nothing);
  return out;
}

// "FILE: damaged record frame at byte offset N: CAUSE", as the tool says it.
std::string damage_words(const tools::input_end &end, const accounting_unit &accounting) {
  if (end.end == tools::input_end::kind::damaged)
    return tools::input_end_line({"zacc", {}}, end).substr(sizeof "zacc: " - 1);
  return accounting.damaged_name() + ": damaged accounting file";
}

std::string joined(const std::vector<std::string> &lines) {
  std::string out;
  for (const std::string &l : lines) out += (out.empty() ? "" : "; ") + l;
  return out;
}

}  // namespace

figures read_figures(const std::vector<std::string> &args) {
  const settings s = settings_of(args, false);
  listen_afresh();
  check_accounting_files(s);
  accounting_unit accounting(accounting_unit_number, s.accounting_files);
  const surveyed found = survey_of(s, accounting);
  const file_survey &survey = found.survey;
  const int jobs = found.jobs;
  figures f;
  f.warnings = found.warnings;

  library_call call = plan_call(s, survey, nullptr, accounting.unit());
  call.workers = jobs;
  report_document doc;
  doc.data = perform_with_data(call, false, {});
  const bool sound = accounting.close();
  doc.input = tools::input_end_of(accounting.unit());
  doc.id_kind_name = s.kind->option;
  // "FILE: damaged record frame at byte offset N: CAUSE", as the tool says it.
  if (!sound) f.damage_message = damage_words(doc.input, accounting);
  f.head_json = head_json(doc);
  f.tables = tables_of(doc);
  f.input = doc.input;
  return f;
}

}  // namespace zacc::python

namespace zacc::python {

written_reports write_reports(const std::vector<std::string> &args) {
  const settings s = settings_of(args, true);
  listen_afresh();
  const os::file_identity guarded = check_accounting_files(s);
  output_set outputs(s.output_paths, s.wanted, guarded, first_output_unit);
  accounting_unit accounting(accounting_unit_number, s.accounting_files);
  const surveyed found = survey_of(s, accounting);
  library_call call = plan_call(s, found.survey, &outputs, accounting.unit());
  call.workers = found.jobs;
  written_reports w;
  w.warnings = found.warnings;
  outputs.open(s.uses_output_directory ? std::optional(s.output_directory) : std::nullopt,
               s.output_rules);
  if (s.wanted[r_summary]) {
    // The summary's total is told beside it, as the tool tells it.
    const data::report_data d = perform_with_data(call, true, {});
    if (const std::string left_out = left_out_notice(d.totals); !left_out.empty())
      w.warnings.push_back(left_out);
  } else {
    perform(call);
  }
  const std::vector<std::string> write_failures = outputs.close();
  const bool sound = accounting.close();
  if (!write_failures.empty()) {
    outputs.discard();
    throw tool_error(exit_status::output, joined(write_failures));
  }
  // Stopped: the reports of the records before the stop are no one's.
  if (kvdms_stop_requested() != 0) {
    outputs.discard();
    throw call_stopped();
  }
  if (const std::vector<std::string> failures = outputs.commit(); !failures.empty())
    throw tool_error(exit_status::output, joined(failures));
  w.input = tools::input_end_of(accounting.unit());
  if (!sound) w.damage_message = damage_words(w.input, accounting);
  for (const output_unit &u : outputs.units())
    if (!u.discards) w.paths.push_back(u.name);
  return w;
}

}  // namespace zacc::python
