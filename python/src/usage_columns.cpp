#include "usage_columns.h"

#include <CLI/CLI.hpp>

#include "common/exit_status.h"
#include "common/input/accounting_input.h"
#include "common/input/unit_problems.h"
#include "input_outcome.h"
#include "usage_command_line.h"
#include "usage_input.h"
#include "usage_plan.h"
#include "usage_table.h"
#include "zacc/usage/usage.h"

namespace zacc::python {

namespace {

constexpr std::int32_t accounting_unit_number = 1;  // one call at a time: the call lock

const char *kind_word(acct::value_kind k) {
  switch (k) {
    case acct::value_kind::count: return "count";
    case acct::value_kind::seconds: return "time";
    case acct::value_kind::amount: return "amount";
    case acct::value_kind::date: return "date";
  }
  return "amount";
}

acct::usage_options options_of(const std::vector<std::string> &args) {
  CLI::App app{"", "zacc-acct"};
  acct::usage_command_line line;
  line.add_to(app, "");
  std::vector<const char *> argv{"zacc-acct", "usage"};
  for (const std::string &a : args) argv.push_back(a.c_str());
  try {
    app.parse(static_cast<int>(argv.size()), argv.data());
    line.finish();
  } catch (const CLI::ParseError &e) {
    throw tools::tool_error(tools::exit_status::usage, e.what());
  }
  return line.options();
}

}  // namespace

usage_columns read_usage(const std::vector<std::string> &args) {
  const acct::usage_options o = options_of(args);
  acct::usage_plan plan(o);
  tools::check_accounting_paths(o.files);
  tools::listen_to_unit_problems();
  tools::forget_unit_problems(accounting_unit_number);
  tools::accounting_input input(accounting_unit_number, o.files);
  const usage::result result = acct::tally_input(o.files, input.unit(), plan.request());
  const acct::usage_table table = plan.table_of(result);

  usage_columns c;
  c.per = o.per;
  c.from = o.from;
  c.to = o.to;
  c.time_unit = o.time_unit;
  c.key_names = table.key_columns;
  c.keys.resize(table.key_columns.size());
  for (const acct::usage_field *f : table.fields)
    c.fields.push_back({f->name, kind_word(f->kind), f->description, {}});
  for (const acct::usage_row &row : table.rows) {
    c.row_kinds.emplace_back(acct::row_kind_name(row.kind));
    for (std::size_t k = 0; k < c.keys.size(); ++k) c.keys[k].push_back(row.keys[k]);
    for (std::size_t f = 0; f < c.fields.size(); ++f) c.fields[f].values.push_back(row.values[f]);
  }
  const input_outcome end = finish_input(input);
  c.input = end.input;
  c.damage_message = end.damage_message;
  return c;
}

}  // namespace zacc::python
