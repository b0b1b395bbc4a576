// zacc-report: the host program of the accounting-report library. It opens
// the accounting file and the four text outputs, fills the shared records
// and makes one call of ZACC_ACTRPT; a run that wants the figures in full
// (JSON, CSV), or the summary report, makes the call through the data
// library instead, which writes the text reports in the same pass.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "accounting_unit.h"
#include "call_plan.h"
#include "common/os.h"
#include "data_call.h"
#include "data_outputs.h"
#include "document_csv.h"
#include "dry_run.h"
#include "exit_status.h"
#include "found_nothing.h"
#include "history_input.h"
#include "left_out_notice.h"
#include "library_call.h"
#include "options.h"
#include "outputs.h"
#include "overflow_notice.h"
#include "progress_line.h"
#include "settings.h"
#include "stale_outputs.h"
#include "survey.h"
#include "unit_problems.h"
#include "zacc/kvdms.h"
#include "zacc/threads/thread_group.h"

namespace zacc::report_tool {

namespace {

constexpr std::int32_t accounting_unit_number = 1;
constexpr std::int32_t first_output_unit = 11;

void say(const std::string &message) { std::fprintf(stderr, "zacc-report: %s\n", message.c_str()); }

// What each text output printed as asterisks, as the library told kvdms;
// asked before the units close.
std::vector<report_overflow> text_overflow(const output_set &outputs) {
  std::vector<report_overflow> counts;
  for (const output_unit &u : outputs.units()) {
    if (u.discards) continue;  // none of its lines is formatted
    // "the summary report", "the progress and diagnostic reports",
    // "the summary, detail and progress reports".
    report_overflow c;
    const std::size_t n = u.reports.size();
    for (std::size_t k = 0; k < n; ++k)
      c.reports += std::string(k == 0       ? "the "
                               : k + 1 == n ? " and "
                                            : ", ") +
                   std::string(report_kinds[u.reports[k]].name);
    c.reports += n == 1 ? " report" : " reports";
    c.fields = kvdms_overflow_count(u.unit);
    counts.push_back(std::move(c));
  }
  return counts;
}

// The call's identifiers by position, for the rows of runs.csv.
std::vector<std::string> identifier_names(const library_call &call) {
  std::vector<std::string> names;
  for (std::int64_t i = 0; i < call.id_count(); ++i)
    names.push_back(
        text_of_words(&call.id_names[static_cast<std::size_t>(i) * row_words], row_words));
  return names;
}

// The survey on a thread of its own, beside the library call; without one
// (or when it failed), none: the caller surveys the unit afterwards.
class warning_survey {
 public:
  warning_survey(const unit_bytes &bytes, const survey_request &request, int threads) {
    started_ = thread_.start(
        [this, bytes, request, threads] { found_ = survey_in_place(bytes, request, threads); });
  }
  warning_survey(const warning_survey &) = delete;
  warning_survey &operator=(const warning_survey &) = delete;
  bool started() const { return started_; }
  std::optional<file_survey> result() {
    thread_.join();
    if (thread_.failed()) return std::nullopt;
    return std::move(found_);
  }

 private:
  std::optional<file_survey> found_;
  bool started_ = false;
  threads::thread_group thread_;  // ended first (declared last)
};

// Damage ended the input: the files after the damaged one were not read.
void report_damage(const accounting_unit &accounting) {
  std::string line = accounting.damaged_name() +
                     ": damaged accounting file; the reports cover the records before the damage";
  const std::vector<std::string> &unread = accounting.unread_names();
  for (std::size_t k = 0; k < unread.size(); ++k)
    line += (k == 0 ? "; not read: " : ", ") + unread[k];
  say(line);
}

// Read past damage: every stretch dropped, then their sum; whether any was.
bool report_dropped(const accounting_unit &accounting) {
  const std::vector<tools::dropped_stretch> &dropped = accounting.dropped();
  if (dropped.empty()) return false;
  for (const tools::dropped_stretch &d : dropped)
    say(d.file + ": dropped " + tools::dropped_text(d));
  say("read past damage: " + tools::dropped_summary(dropped) +
      "; the reports cover the records around them");
  return true;
}

// The end of the input as the messages and the exit status tell it: the
// status when it was not sound, else nothing.
std::optional<exit_status> report_input_end(const accounting_unit &accounting, bool sound,
                                            bool strict) {
  const bool dropped = report_dropped(accounting);
  if (!sound) {
    report_damage(accounting);
    return exit_status::input;
  }
  if (dropped) return strict ? exit_status::found_nothing : exit_status::input;
  return std::nullopt;
}

std::string changed_while_read(const std::vector<std::string> &files) {
  if (files.size() == 1)
    return "zacc-report: " + accounting_names(files) + ": accounting file changed while being read";
  return "zacc-report: an accounting file changed while being read (" + accounting_names(files) +
         ")";
}

exit_status run(int argc, char **argv) {
  const auto parsed = parse_options(argc, argv, std::cout);
  if (!parsed) {
    std::cout.flush();
    return std::cout ? exit_status::ok : exit_status::output;
  }
  settings s = resolve(*parsed, std::getenv("ZACC_SITE_ID"));
  // Before any thread: each would take a pool of its own.
  os::tune_allocator_pools();
  const std::unique_ptr<history_input> from_history = read_history(s);
  listen_to_unit_problems();
  // A file cut short while being read is mostly seen by kvdms, as damage
  // (below); a bus error is the last resort when it cannot be (see os.h).
  os::install_bus_error_handler(changed_while_read(s.accounting_files),
                                static_cast<int>(exit_status::input));

  const os::file_identity guarded = check_accounting_files(s);
  std::optional<output_set> outputs;
  if (s.text) outputs.emplace(s.output_paths, s.wanted, guarded, first_output_unit);
  data_outputs figures(s, guarded);
  if (s.max_input_size) kvdms_set_input_limit(static_cast<std::int64_t>(*s.max_input_size));
  accounting_unit accounting(accounting_unit_number, s.accounting_files, s.salvage);
  // The survey supplies the defaults, and the identifiers that have
  // records, against which listed ones are checked.
  const auto [survey_from, survey_to] = survey_period(s.report_period, s.file_period);
  // The library's threads take the identifiers' work; past some eight the
  // one reading thread cannot keep more busy.
  constexpr int default_jobs_cap = 8;
  const int jobs = s.jobs ? *s.jobs : std::min(os::usable_processors(), default_jobs_cap);
  const survey_request asked{s.kind, s.name_words, survey_from, survey_to, true};
  bool found_nothing = false;  // with --strict, a status of its own
  auto warn = [&](const file_survey &found) {
    if (found.threads_not_started > 0)
      say("note: " + std::to_string(found.threads_not_started) +
          " threads of the survey could not be started; their share was read by the others");
    std::vector<std::string> unmatched;
    if (s.ids)
      unmatched = unmatched_identifier_warnings(
          *s.ids, found.ids, s.name_words, s.kind->option,
          date_key(survey_from) != 0 ? "in the report period" : "in the accounting file");
    for (const std::string &w : unmatched) say("warning: " + w);
    // A dry run writes no report to be empty.
    const std::string nothing =
        s.dry_run ? std::string() : nothing_found_warning(s, found.period, !found.ids.empty());
    if (!nothing.empty()) say("warning: " + nothing);
    found_nothing = !unmatched.empty() || !nothing.empty();
  };
  // With the identifiers and the file period given, the survey is for the
  // warnings alone. A call of one identifier whose figures are kept answers
  // them when its pass finds a full record of it in the period: the survey
  // would count that record, and then there is nothing to warn of; only
  // when it finds none is the file surveyed, after the call. Otherwise the
  // survey goes over the file's bytes beside the library's pass, which
  // reads the same pages, so that the file is read once.
  const bool summary_text = outputs && s.wanted[r_summary];
  const bool figures_kept = s.wants_data() || summary_text;
  const bool warnings_after =
      s.ids && s.ids->size() == 1 && s.file_period && !s.dry_run && figures_kept;
  std::optional<warning_survey> beside;
  file_survey survey;
  if (s.ids && s.file_period && !s.dry_run && !warnings_after) {
    if (const auto bytes = bytes_of_unit(accounting.unit())) beside.emplace(*bytes, asked, jobs);
    if (beside && !beside->started()) {
      beside.reset();
      say("note: no thread for the survey beside the reports: it reads the file before them");
    }
  }
  if (!beside && !warnings_after) {
    // A compressed file's content is decompressed once, by the first
    // survey, and kept for what reads it after in a temporary file, which
    // two threads write (enough to keep up with the decompressing where
    // pages come dear).
    constexpr int keep_writers = 2;
    if (!s.dry_run)
      kvdms_keep_decompressed(accounting.unit(), std::min(os::usable_processors(), keep_writers));
    // A few identifiers listed: their runs alone are counted, and the file
    // is surveyed again in full only when one of them has none, for the
    // names its warning suggests. With every one found neither survey has
    // anything to warn of.
    constexpr std::size_t listed_survey_limit = 8;
    survey_request listed = asked;
    if (s.ids && s.ids->size() <= listed_survey_limit)
      for (const std::string &id : *s.ids) listed.only.push_back(row_of_text(id));
    survey = survey_accounting(accounting.unit(), listed, jobs);
    if (!listed.only.empty() && !every_listed_found(*s.ids, survey.ids, s.name_words))
      survey = survey_accounting(accounting.unit(), asked, jobs);
  }
  // A stream read as far as the input limit gets no reports.
  if (const std::string stopped = tools::input_stopped(accounting.unit()); !stopped.empty())
    throw tool_error(tools::input_stop_status(accounting.unit()), stopped);
  refuse_reversed_period(
      s, call_period(s.report_period, s.file_period ? s.file_period : survey.period));
  if (!beside && !warnings_after) warn(survey);
  if (s.sequential)
    kvdms_offer_positions(accounting.unit(), 0);
  else
    tools::offer_walk_in_memory(accounting.unit());
  library_call call = plan_call(s, survey, outputs ? &*outputs : nullptr, accounting.unit());
  call.workers = jobs;

  if (s.dry_run) {
    std::cout << describe_call(call, outputs ? &*outputs : nullptr, figures.names()) << "\n";
    std::cout.flush();
    if (const auto status = report_input_end(accounting, accounting.close(), s.strict))
      return *status;
    return std::cout ? exit_status::ok : exit_status::output;
  }

  if (outputs)
    outputs->open(s.uses_output_directory ? std::optional(s.output_directory) : std::nullopt,
                  s.output_rules);
  figures.open(s.output_rules);
  report_document doc;
  std::optional<call_failure> failed;
  doc.csv_style = s.csv_style;
  {
    std::unique_ptr<progress_line> line;
    if (!s.quiet && call.id_count() > 0 && os::stderr_is_smart_terminal())
      line = std::make_unique<progress_line>(stderr);
    // The summary's total is told beside the report (left_out_notice), from
    // the figures the data library keeps of the same pass.
    if (figures_kept) {
      std::function<void(const data::run_row &)> on_run;
      std::vector<std::string> names;
      if (std::ostream *runs = figures.runs()) {
        names = identifier_names(call);
        on_run = [runs, &names, style = s.csv_style, by_type = s.csv_run_units](
                     const data::run_row &r) { write_run_row(*runs, r, names, style, by_type); };
      }
      doc.data = perform_with_data(call, s.text, std::move(on_run));
      failed = failure_of(doc.data.outcome);
    } else {
      failed = perform(call);
    }
  }
  if (beside) {
    // Where the bytes in place would not do, the unit is read again.
    const std::optional<file_survey> found = beside->result();
    warn(found ? *found : survey_accounting(accounting.unit(), asked, jobs));
  } else if (warnings_after) {
    const std::vector<data::identifier_data> &ids = doc.data.identifiers;
    if (ids.empty() || ids.front().run_log.run_count == 0)
      warn(survey_accounting(accounting.unit(), asked, jobs));
  }
  // A call that did not complete leaves every output incomplete: none is
  // kept, text or figures.
  if (failed && !failed->write_failed) {
    if (outputs) {
      outputs->close();
      outputs->discard();
    }
    figures.discard();
    accounting.close();
    say(failed->message);
    return exit_status::internal;
  }
  const std::string notice = outputs ? overflow_notice(text_overflow(*outputs)) : std::string();
  std::vector<std::string> write_failures = outputs ? outputs->close() : std::vector<std::string>{};
  if (failed && write_failures.empty()) write_failures.push_back(failed->message);
  const bool sound = accounting.close();
  if (figures.any() && write_failures.empty()) {
    doc.input = input_end_of(accounting.unit());
    doc.past_damage = accounting.reads_past_damage();
    doc.dropped = accounting.dropped();
    doc.id_kind_name = s.kind->option;
    for (std::string &f : figures.write(doc)) write_failures.push_back(std::move(f));
  }
  if (!write_failures.empty()) {
    for (const std::string &f : write_failures) say(f);
    report_input_end(accounting, sound, s.strict);
    if (outputs) outputs->discard();
    figures.discard();
    return exit_status::output;
  }
  // Every writer of the figures (JSON, CSV, HTML) has had the one document.
  // Every destination is checked again before the first is replaced.
  std::vector<std::string> ready_failures = outputs ? outputs->ready() : std::vector<std::string>{};
  for (std::string &f : figures.ready()) ready_failures.push_back(std::move(f));
  if (!ready_failures.empty()) {
    for (const std::string &f : ready_failures) say(f);
    if (outputs) outputs->discard();
    figures.discard();
    return exit_status::output;
  }
  std::vector<std::string> commit_failures =
      outputs ? outputs->commit() : std::vector<std::string>{};
  for (std::string &f : figures.commit()) commit_failures.push_back(std::move(f));
  if (!commit_failures.empty()) {
    for (const std::string &f : commit_failures) say(f);
    return exit_status::output;
  }
  if (const std::string stale = stale_outputs_warning(stale_outputs(s)); !stale.empty()) say(stale);
  // Only reports that were written have figures to read elsewhere.
  if (!notice.empty()) say(notice);
  if (summary_text)
    if (const std::string left_out = left_out_notice(doc.data.totals); !left_out.empty())
      say(left_out);
  if (const auto status = report_input_end(accounting, sound, s.strict)) return *status;
  return s.strict && found_nothing ? exit_status::found_nothing : exit_status::ok;
}

}  // namespace

}  // namespace zacc::report_tool

int main(int argc, char **argv) {
  using namespace zacc::report_tool;
  os::use_binary_standard_streams();
  try {
    return static_cast<int>(run(argc, argv));
  } catch (...) {
    const zacc::tools::failure f = zacc::tools::current_failure();
    say(f.message);
    return static_cast<int>(f.status);
  }
}
