#include "usage_plan.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/exit_status.h"
#include "common/nearest_name.h"
#include "common/os.h"
#include "zacc/format/identifier_kinds.h"

namespace zacc::acct {

namespace {

using tools::exit_status;
using tools::tool_error;

std::int64_t key_of_iso(const std::string &iso) {
  // YYYY-MM-DD, as the options give it.
  return std::stoll(iso.substr(0, 4)) * 10000 + std::stoll(iso.substr(5, 2)) * 100 +
         std::stoll(iso.substr(8, 2));
}

std::vector<std::string> split(const std::string &list) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= list.size()) {
    const std::size_t comma = list.find(',', at);
    const std::size_t end = comma == std::string::npos ? list.size() : comma;
    out.push_back(list.substr(at, end - at));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  return out;
}

const usage_field &field_or_throw(const usage_field_table &table, const std::string &name) {
  if (const usage_field *f = table.find(name)) return *f;
  std::vector<std::string_view> names;
  for (const usage_field &f : table.fields()) names.push_back(f.name);
  std::string message = "unknown field \"" + name + "\"";
  if (const auto near = tools::nearest_name(name, names, tools::suggestion_distance(name.size())))
    message += "; the most similar field is \"" + *near + "\"";
  throw tool_error(exit_status::usage, message + " (zacc-acct usage --help-format lists them)");
}

#ifdef ZACC_RATES
rates::rate_table rates_or_throw(const std::string &path) {
  try {
    return rates::read_rates_file(path);
  } catch (const rates::rates_error &e) {
    throw tool_error(exit_status::input, e.what());
  }
}
#endif

}  // namespace

usage_plan::usage_plan(const usage_options &o) {
  std::string default_fields(default_usage_fields);
#ifdef ZACC_RATES
  if (!o.rates.empty()) {
    rates_.emplace(rates_or_throw(o.rates));
    if (o.statement && o.kinds[0] != format::account_kind && !rates_->accounts.empty())
      throw tool_error(exit_status::usage,
                       "--statement --by project: " + o.rates +
                           " gives accounts prices of their own, and a project's runs may be of "
                           "several accounts; bill accounts, or give rates without [accounts]");
    prices_.emplace(*rates_);
    add_charge_fields(fields_, *prices_, rates_->currency);
    default_fields += ",charge";
  }
#endif
  for (const std::string &name : split(o.fields.empty() ? default_fields : o.fields))
    shape_.fields.push_back(&field_or_throw(fields_, name));
  if (!o.sort.empty()) {
    shape_.descending = o.sort[0] == '-';
    shape_.sort = &field_or_throw(fields_, o.sort.substr(shape_.descending ? 1 : 0));
  }
  shape_.top = o.top;
  shape_.seconds_per_unit = o.time_unit == "hours" ? 3600.0 : o.time_unit == "minutes" ? 60.0 : 1.0;

  asked_.kinds = o.kinds;
  if (!o.per.empty() && !usage::find_period(o.per, asked_.per))
    throw tool_error(exit_status::usage, "unknown period \"" + o.per + "\"");
  // An open end reaches past every date (0 would mean no test at all).
  if (!o.from.empty() || !o.to.empty()) {
    asked_.lower_key = o.from.empty() ? INT64_MIN : key_of_iso(o.from);
    asked_.upper_key = o.to.empty() ? INT64_MAX : key_of_iso(o.to);
  }
  for (const auto &[kind, names] : o.filters) asked_.filters.push_back({kind, names});
  // Past some eight the reading cannot keep more busy.
  constexpr int workers_cap = 8;
  asked_.workers =
      o.workers > 0 ? o.workers : std::min(tools::os::usable_processors(), workers_cap);
  // The figures by resource type only when a field or a charge reads them.
  asked_.by_type = shape_.sort != nullptr && shape_.sort->by_type;
  for (const usage_field *f : shape_.fields) asked_.by_type = asked_.by_type || f->by_type;
#ifdef ZACC_RATES
  asked_.by_type = asked_.by_type || rates_.has_value();
#endif
}

usage_table usage_plan::table_of(const usage::result &result) {
#ifdef ZACC_RATES
  if (prices_) prices_->take(result, asked_);
#endif
  return build_usage_table(result, asked_, shape_);
}

std::string usage_format_help() {
  std::string text = usage_fields_help(usage_field_table());
#ifdef ZACC_RATES
  // The charge fields, as --rates adds them (their texts need no prices).
  static const rates::rate_table no_rates;
  static const group_prices prices(no_rates);
  usage_field_table charges;
  const std::size_t before = charges.fields().size();
  add_charge_fields(charges, prices, "the currency of the rates");
  text += "\nWith --rates FILE, also:\n";
  for (std::size_t f = before; f < charges.fields().size(); ++f)
    text += "  " + charges.fields()[f].name + "\n      " + charges.fields()[f].description + "\n";
#endif
  return text;
}

}  // namespace zacc::acct
