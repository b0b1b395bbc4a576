// usage: the usage layer's groups over the given accounting files, as a
// table in the form asked.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <sstream>
#include <stdexcept>

#include "commands.h"
#include "common/nearest_name.h"
#include "common/os.h"
#include "streams.h"
#include "tool_error.h"
#ifdef ZACC_RATES
#include "usage_charges.h"
#endif
#include "usage_fields.h"
#include "usage_history.h"
#include "usage_output.h"
#include "usage_table.h"
#include "zacc/kvdms.h"
#include "zacc/usage/usage.h"

namespace zacc::acct {

namespace {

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

// The output, then what the input's end told: damage ends the run with
// exit 2, the output covering the records before it; an incomplete last
// record is said and is no failure.
void write_and_finish(output_file &out, const std::string &text, record_source &source) {
  std::fwrite(text.data(), 1, text.size(), out.get());
  out.commit();
  source.finish();
}

const usage_field &field_or_throw(const usage_field_table &table, const std::string &name) {
  if (const usage_field *f = table.find(name)) return *f;
  std::vector<std::string_view> names;
  for (const usage_field &f : table.fields()) names.push_back(f.name);
  std::string message = "unknown field \"" + name + "\"";
  if (const auto near = tools::nearest_name(name, names, tools::suggestion_distance(name.size())))
    message += "; the most similar field is \"" + *near + "\"";
  throw tool_error(exit_usage, message + " (zacc-acct usage --help-format lists them)");
}

#ifdef ZACC_RATES
rates::rate_table rates_or_throw(const std::string &path) {
  try {
    return rates::read_rates_file(path);
  } catch (const rates::rates_error &e) {
    throw tool_error(exit_input, e.what());
  }
}
#endif

// The bytes of the input when it is one regular file that the unit maps as
// it lies on disk (not a stream, not a compressed file's content, not read
// past damage): the pass then walks them in place.
std::optional<std::span<const unsigned char>> mapped_file(const std::vector<std::string> &paths,
                                                          std::int32_t unit) {
  if (paths.size() != 1 || paths[0] == "-") return std::nullopt;
  // Read past damage, the unit's records are not the bytes as they lie.
  if (kvdms_reads_past_damage(unit) != 0) return std::nullopt;
  std::error_code error;
  if (!std::filesystem::is_regular_file(paths[0], error)) return std::nullopt;
  const unsigned char *bytes = nullptr;
  std::int64_t length = 0;
  if (kvdms_file_bytes(unit, &bytes, &length) != 0 || length <= 0) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(paths[0], error);
  if (error || size != static_cast<std::uintmax_t>(length)) return std::nullopt;
  // A compressed file's content begins with a frame, its bytes on disk
  // with the compressor's mark.
  char head[8] = {};
  const std::size_t n = std::min<std::size_t>(sizeof head, static_cast<std::size_t>(length));
  std::ifstream file(paths[0], std::ios::binary);
  if (!file.read(head, static_cast<std::streamsize>(n)) || std::memcmp(head, bytes, n) != 0)
    return std::nullopt;
  return std::span<const unsigned char>(bytes, static_cast<std::size_t>(length));
}

// The pass over the files: in place over a mapped file's bytes where they
// are sound, else record by record through the unit.
usage::result tally_input(const std::vector<std::string> &paths, std::int32_t unit,
                          usage::request asked) {
  if (const auto bytes = mapped_file(paths, unit)) {
    // A file that is not in memory is read from storage by one stream.
    if (!tools::os::mapping_in_memory(bytes->data(), bytes->size())) asked.workers = 1;
    try {
      if (auto found = usage::tally_bytes(*bytes, asked)) return std::move(*found);
    } catch (const std::bad_alloc &) {
      // Read through the unit, which needs less.
    }
  }
  return usage::tally(unit, asked);
}

}  // namespace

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

int run_usage(const usage_options &o) {
  usage_field_table fields;
  std::string default_fields(default_usage_fields);
#ifdef ZACC_RATES
  // The rates are read first: a refused file writes nothing.
  const std::optional<rates::rate_table> rates =
      o.rates.empty() ? std::nullopt : std::optional(rates_or_throw(o.rates));
  std::optional<group_prices> prices;
  if (rates) {
    prices.emplace(*rates);
    add_charge_fields(fields, *prices, rates->currency);
    default_fields += ",charge";
  }
#endif
  table_request shape;
  for (const std::string &name : split(o.fields.empty() ? default_fields : o.fields))
    shape.fields.push_back(&field_or_throw(fields, name));
  if (!o.sort.empty()) {
    shape.descending = o.sort[0] == '-';
    shape.sort = &field_or_throw(fields, o.sort.substr(shape.descending ? 1 : 0));
  }
  shape.top = o.top;
  shape.seconds_per_unit = o.time_unit == "hours" ? 3600.0 : o.time_unit == "minutes" ? 60.0 : 1.0;

  usage::request asked;
  asked.kinds = o.kinds;
  if (!o.per.empty() && !usage::find_period(o.per, asked.per))
    throw tool_error(exit_usage, "unknown period \"" + o.per + "\"");
  // An open end reaches past every date (0 would mean no test at all).
  if (!o.from.empty() || !o.to.empty()) {
    asked.lower_key = o.from.empty() ? INT64_MIN : key_of_iso(o.from);
    asked.upper_key = o.to.empty() ? INT64_MAX : key_of_iso(o.to);
  }
  for (const auto &[kind, names] : o.filters) asked.filters.push_back({kind, names});
  // Past some eight the reading cannot keep more busy.
  constexpr int workers_cap = 8;
  asked.workers = o.workers > 0 ? o.workers : std::min(tools::os::usable_processors(), workers_cap);

  // The files as zacc-report reads them, or the records of a history that
  // the question needs, opened before the output is.
  const std::unique_ptr<usage_history> history = read_usage_history(o);
  const std::vector<std::string> paths = history ? std::vector{history->path()} : o.files;
  record_source source(paths, o.salvage);
  output_file out(o.output);
  // The figures by resource type only when a field or a charge reads them.
  asked.by_type = shape.sort != nullptr && shape.sort->by_type;
  for (const usage_field *f : shape.fields) asked.by_type = asked.by_type || f->by_type;
#ifdef ZACC_RATES
  asked.by_type = asked.by_type || rates.has_value();
#endif
  const usage::result result = tally_input(paths, source.unit(), asked);
#ifdef ZACC_RATES
  if (o.statement) {
    const rates::statement_set set = statements_of(result, *rates, o.from, o.to);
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
  if (prices) prices->take(result, asked);
#endif
  const usage_table table = build_usage_table(result, asked, shape);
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

}  // namespace zacc::acct
