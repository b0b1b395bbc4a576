// zacc-report: the host program of the accounting-report library. It opens
// the accounting file and the four text outputs, fills the shared records
// and makes one call of ZACC_ACTRPT.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "accounting_unit.h"
#include "common/os.h"
#include "dry_run.h"
#include "exit_status.h"
#include "library_call.h"
#include "options.h"
#include "outputs.h"
#include "progress_line.h"
#include "settings.h"
#include "survey.h"
#include "unit_problems.h"
#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace {

constexpr std::int32_t accounting_unit_number = 1;
constexpr std::int32_t first_output_unit = 11;

void say(const std::string &message) { std::fprintf(stderr, "zacc-report: %s\n", message.c_str()); }

bool uses_output_directory(const options &o, const settings &s) {
  for (std::size_t r = 0; r < o.output_paths.size(); ++r)
    if (s.wanted[r] && !o.output_paths[r]) return true;
  return false;
}

library_call plan_call(const settings &s, const file_survey &survey, const output_set &outputs,
                       std::int32_t accounting) {
  library_call call;
  call.id_kind = s.kind->number;
  call.name_words = s.name_words;
  if (s.ids) {
    std::vector<id_row> rows;
    rows.reserve(s.ids->size());
    for (const std::string &id : *s.ids) rows.push_back(row_of_text(id));
    set_identifiers(call, rows);
  } else {
    set_identifiers(call, survey.ids);
  }
  const auto period = s.file_period ? s.file_period : survey.period;
  if (period) {
    call.file_first = period->first;
    call.file_last = period->second;
  }
  std::tie(call.report_from, call.report_to) = call_period(s.report_period, period);
  call.acrcom[acrcom_accounting_word] = accounting;
  for (std::size_t r = 0; r < report_kinds.size(); ++r)
    call.acrcom[report_kinds[r].acrcom_word] = outputs.unit_of(r);
  call.acrcom[acrcom_page_length_word] = s.page_length;
  set_header_words(call, os::platform_name(), s.site_id);
  return call;
}

// The survey on a thread of its own, beside the library call.
class warning_survey {
 public:
  warning_survey(const unit_bytes &bytes, const survey_request &request, int threads)
      : thread_([this, bytes, request, threads] {
          found_ = survey_in_place(bytes, request, threads);
        }) {}
  warning_survey(const warning_survey &) = delete;
  warning_survey &operator=(const warning_survey &) = delete;
  ~warning_survey() {
    if (thread_.joinable()) thread_.join();
  }
  std::optional<file_survey> result() {
    thread_.join();
    return std::move(found_);
  }

 private:
  std::optional<file_survey> found_;
  std::thread thread_;
};

void report_damage(const settings &s) {
  say(s.accounting_file +
      ": damaged accounting file; the reports cover the records before the damage");
}

exit_status run(int argc, char **argv) {
  const auto parsed = parse_options(argc, argv, std::cout);
  if (!parsed) {
    std::cout.flush();
    return std::cout ? exit_status::ok : exit_status::output;
  }
  const settings s = resolve(*parsed, std::getenv("ZACC_SITE_ID"));
  listen_to_unit_problems();
  const std::string &file = s.accounting_file;
  // A file cut short while being read is mostly seen by kvdms, as damage
  // (below); a bus error is the last resort when it cannot be (see os.h).
  os::install_bus_error_handler(
      "zacc-report: " + file + ": accounting file changed while being read",
      static_cast<int>(exit_status::input));

  if (const std::string problem = os::read_problem(file); !problem.empty())
    throw tool_error(exit_status::input, file + ": " + problem);
  std::string error;
  bool missing = false;
  const auto identity = os::identify(file, error, missing);
  if (!identity) throw tool_error(exit_status::input, file + ": " + error);

  output_set outputs(s.output_paths, s.wanted, *identity, first_output_unit);
  accounting_unit accounting(accounting_unit_number, file);
  // The survey supplies the defaults, and the identifiers that have
  // records, against which listed ones are checked.
  const auto [survey_from, survey_to] = survey_period(s.report_period, s.file_period);
  // The library's threads take the identifiers' work; past some eight the
  // one reading thread cannot keep more busy.
  constexpr int default_jobs_cap = 8;
  const int jobs = s.jobs ? *s.jobs : std::min(os::usable_processors(), default_jobs_cap);
  const survey_request asked{s.kind, s.name_words, survey_from, survey_to, true};
  auto warn = [&](const file_survey &found) {
    if (!s.ids) return;
    for (const std::string &w : unmatched_identifier_warnings(
             *s.ids, found.ids, s.name_words, s.kind->option,
             date_key(survey_from) != 0 ? "in the report period" : "in the accounting file"))
      say("warning: " + w);
  };
  // With the identifiers and the file period given, the survey is for the
  // warnings alone: over the file's bytes beside the library's pass, which
  // reads the same pages, so that the file is read once.
  std::optional<warning_survey> beside;
  file_survey survey;
  if (s.ids && s.file_period && !s.dry_run) {
    if (const auto bytes = bytes_of_unit(accounting.unit())) beside.emplace(*bytes, asked, jobs);
  }
  if (!beside) {
    survey = survey_accounting(accounting.unit(), asked, jobs);
    warn(survey);
  }
  if (s.sequential) kvdms_offer_positions(accounting.unit(), 0);
  kvdms_offer_workers(jobs);
  const library_call call = plan_call(s, survey, outputs, accounting.unit());

  if (s.dry_run) {
    std::cout << describe_call(call, outputs) << "\n";
    std::cout.flush();
    if (!accounting.close()) {
      report_damage(s);
      return exit_status::input;
    }
    return std::cout ? exit_status::ok : exit_status::output;
  }

  outputs.open(uses_output_directory(*parsed, s) ? std::optional(s.output_directory)
                                                : std::nullopt);
  {
    std::unique_ptr<progress_line> line;
    if (!s.quiet && call.id_count() > 0 && os::stderr_is_smart_terminal())
      line = std::make_unique<progress_line>(stderr);
    perform(call);
  }
  if (beside) {
    // Where the bytes in place would not do, the unit is read again.
    const std::optional<file_survey> found = beside->result();
    warn(found ? *found : survey_accounting(accounting.unit(), asked, jobs));
  }
  const std::vector<std::string> write_failures = outputs.close();
  const bool sound = accounting.close();
  if (!write_failures.empty()) {
    for (const std::string &f : write_failures) say(f);
    if (!sound) report_damage(s);
    outputs.discard();
    return exit_status::output;
  }
  // --html plugs in here (html_output.h): write_html(document, path) with the
  // run's document, before the text reports replace theirs.
  const std::vector<std::string> commit_failures = outputs.commit();
  if (!commit_failures.empty()) {
    for (const std::string &f : commit_failures) say(f);
    return exit_status::output;
  }
  if (!sound) {
    report_damage(s);
    return exit_status::input;
  }
  return exit_status::ok;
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
