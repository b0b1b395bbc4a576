// usage: the usage layer's groups over the given accounting files, as a
// table in the form asked.
#include <cstdio>
#include <memory>
#include <optional>
#include <sstream>

#include "commands.h"
#include "streams.h"
#include "tool_error.h"
#include "usage_command_line.h"
#include "usage_history.h"
#include "usage_input.h"
#include "usage_output.h"
#include "usage_plan.h"
#include "zacc/usage/usage.h"

namespace zacc::acct {

namespace {

// The output, then what the input's end told: damage ends the run with
// exit 2, the output covering the records before it; an incomplete last
// record is said and is no failure. A history's records have no end to
// tell (no source).
void write_and_finish(output_file &out, const std::string &text, record_source *source) {
  if (source) source->refuse_if_stopped();
  std::fwrite(text.data(), 1, text.size(), out.get());
  out.commit();
  if (source) source->finish();
}

}  // namespace

int run_usage(const usage_options &o) {
  usage_plan plan(o);
  // The files as zacc-report reads them, or the records of a history that
  // the question needs, opened before the output is.
  const std::unique_ptr<usage_history> history = read_usage_history(o);
  std::optional<record_source> files;
  if (!history) files.emplace(o.files, o.salvage);
  record_source *source = files ? &*files : nullptr;
  output_file out(o.output);
  const usage::result result = history ? history->tally(plan.request())
                                       : tally_input(o.files, files->unit(), plan.request());
#ifdef ZACC_RATES
  if (o.statement) {
    const rates::statement_set set = statements_of(result, *plan.rates(), o.from, o.to, o.kinds[0]);
    std::ostringstream text;
    if (o.form == "json")
      rates::write_statements_json(text, set);
    else if (o.form == "html")
      rates::write_statements_html(text, set);
    else
      rates::write_statements_csv(text, set);
    write_and_finish(out, text.str(), source);
    return 0;
  }
#endif
  const usage_table table = plan.table_of(result);
  output_request form;
  form.form = o.form == "json"    ? usage_form::json
              : o.form == "table" ? usage_form::table
                                  : usage_form::delimited;
  form.delimiter = o.form == "csv" ? ',' : o.delimiter;
  form.header = o.header;
  form.time_unit = o.time_unit;
  form.per = o.per;
  form.from = o.from;
  form.to = o.to;
  form.to_terminal = out.to_terminal();
  form.csv_style =
      o.csv_for_spreadsheets ? tools::csv_style::for_spreadsheets : tools::csv_style::data;
  write_and_finish(out, format_usage(table, form), source);
  return 0;
}

int usage_command_line::run() {
  if (help_format()) {
    const std::string text = usage_format_help();
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 3;
  }
  return run_usage(options());
}

}  // namespace zacc::acct
