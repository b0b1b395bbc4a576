// usage: the usage layer's groups over the given accounting files, as a
// table in the form asked.
#include <cstdio>
#include <new>
#include <stdexcept>

#include "commands.h"
#include "common/input_kind.h"
#include "common/os.h"
#include "streams.h"
#include "tool_error.h"
#include "usage_fields.h"
#include "usage_output.h"
#include "usage_table.h"
#include "zacc/kvdms.h"
#include "zacc/usage/usage.h"

namespace zacc::acct {

namespace {

constexpr std::int32_t accounting_unit = 90;

std::int64_t key_of_iso(const std::string &iso) {
  // YYYY-MM-DD, as the options give it.
  return std::stoll(iso.substr(0, 4)) * 10000 + std::stoll(iso.substr(5, 2)) * 100 +
         std::stoll(iso.substr(8, 2));
}

// Why kvdms could not open or read the files, as it told it.
struct unit_reporter {
  std::string first_problem;
  std::string incomplete;
  static void hear(void *context, std::int32_t, const char *path, int kind, std::int64_t offset,
                   const char *cause) {
    auto &self = *static_cast<unit_reporter *>(context);
    const std::string name = tools::input_name(path ? path : "-");
    if (kind == KVDMS_INCOMPLETE_LAST) {
      self.incomplete = name + ": incomplete last record at byte offset " + std::to_string(offset) +
                        " (left out: a record still being written)";
      return;
    }
    if (!self.first_problem.empty()) return;
    self.first_problem = kind == KVDMS_DAMAGE
                             ? name + ": damaged record frame at byte offset " +
                                   std::to_string(offset) + ": " + (cause ? cause : "")
                             : name + ": " + (cause ? cause : "cannot be read");
  }
};

class open_unit {
 public:
  open_unit(const std::vector<std::string> &files, unit_reporter &reporter) {
    kvdms_set_reporter(&unit_reporter::hear, &reporter);
    std::vector<const char *> paths;
    for (const std::string &f : files) paths.push_back(f.c_str());
    const int failed = kvdms_open_accounting_files(accounting_unit, paths.data(),
                                                   static_cast<std::int64_t>(paths.size()));
    if (failed != 0)
      throw tool_error(exit_input, reporter.first_problem.empty()
                                       ? "cannot open the accounting files"
                                       : reporter.first_problem);
    open_ = true;
    for (std::size_t k = 0; k < files.size(); ++k) {
      const unsigned char *head = nullptr;
      std::int64_t length = 0;
      if (kvdms_check_file_start(accounting_unit, static_cast<std::int64_t>(k), &head, &length) ==
          1)
        throw tool_error(exit_input, tools::not_accounting_message(
                                         files[k], {head, static_cast<std::size_t>(length)}));
    }
  }
  ~open_unit() {
    if (open_) kvdms_close(accounting_unit);
    kvdms_set_reporter(nullptr, nullptr);
  }
  open_unit(const open_unit &) = delete;
  open_unit &operator=(const open_unit &) = delete;
  // Whether damage ended the input.
  bool damaged() const { return kvdms_damaged_file(accounting_unit) >= 0; }

 private:
  bool open_ = false;
};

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
  throw tool_error(exit_usage,
                   "unknown field \"" + name + "\" (zacc-acct usage --help-format lists them)");
}

}  // namespace

std::string usage_format_help() { return usage_fields_help(usage_field_table()); }

int run_usage(const usage_options &o) {
  const usage_field_table fields;
  table_request shape;
  for (const std::string &name :
       split(o.fields.empty() ? std::string(default_usage_fields) : o.fields))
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

  output_file out(o.output);
  unit_reporter reporter;
  usage::result result;
  bool damaged = false;
  {
    open_unit unit(o.files, reporter);
    result = usage::tally(accounting_unit, asked);
    damaged = unit.damaged();
  }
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
  const std::string text = format_usage(table, form);
  std::fwrite(text.data(), 1, text.size(), out.get());
  out.commit();
  if (!reporter.incomplete.empty())
    std::fprintf(stderr, "zacc-acct: %s\n", reporter.incomplete.c_str());
  if (damaged)
    throw tool_error(exit_input,
                     reporter.first_problem + " (the figures cover the records before it)");
  return 0;
}

}  // namespace zacc::acct
