#include "usage_fields.h"

#include <cstddef>

namespace zacc::acct {

namespace {

using usage::figures;

double date_value(const usage::run_date &d) {
  return d.year == 0 ? 0.0 : static_cast<double>(d.year * 10000 + d.month * 100 + d.day);
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char &c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

usage_field_table::usage_field_table() {
  const auto count = [this](std::string name, std::string description, std::string json,
                            std::string legacy, std::function<double(const figures &)> value) {
    add({std::move(name), value_kind::count, fold_rule::sum, std::move(description),
         std::move(json), std::move(legacy), std::move(value)});
  };
  const auto seconds = [this](std::string name, std::string description, std::string json,
                              std::string legacy, std::function<double(const figures &)> value) {
    add({std::move(name), value_kind::seconds, fold_rule::sum, std::move(description),
         std::move(json), std::move(legacy), std::move(value)});
  };
  const auto amount = [this](std::string name, std::string description, std::string json,
                             std::string legacy, std::function<double(const figures &)> value) {
    add({std::move(name), value_kind::amount, fold_rule::sum, std::move(description),
         std::move(json), std::move(legacy), std::move(value)});
  };
  const auto n = [](std::int64_t v) { return static_cast<double>(v); };

  count("runs", "Runs: the group's full records.", "matrix.run_count", "run analysis RUNS",
        [n](const figures &f) { return n(f.runs); });
  count("abnormal", "Runs that ended abnormally (a step that ran with return code 32).",
        "matrix.abnormal_count", "run analysis ABN",
        [n](const figures &f) { return n(f.abnormal); });
  count("records", "Matching records, full and short.", "run_log.matched_count",
        "run log TOTAL NO OF RUNS", [n](const figures &f) { return n(f.records); });
  count("short_records", "Matching short records.", "run_log.short_count", "",
        [n](const figures &f) { return n(f.short_records); });
  count("it_runs", "Input translator parts counted, over all classes.", "class_totals.it_runs",
        "input translator class table TOTAL", [n](const figures &f) { return n(f.it_runs_total); });
  count("sp_runs", "Simulation program parts counted, over all classes.", "class_totals.sp_runs",
        "simulation program class table TOTAL",
        [n](const figures &f) { return n(f.sp_runs_total); });
  count("sp_runs_tot", "Simulation program parts counted of the classes STD to TGS.",
        "matrix.sp_runs_total", "run analysis TOT", [n](const figures &f) {
          std::int64_t s = 0;
          for (int c = 0; c < usage::sp_class_count; ++c)
            s += f.sp_runs[static_cast<std::size_t>(c)];
          return n(s);
        });
  count("unclassified_runs", "Runs whose run type code and edit flag give no class.",
        "months[].unclassified_runs (summed)", "",
        [n](const figures &f) { return n(f.unclassified_runs); });
  seconds("it_cpu", "Accepted CPU seconds (0 to 100000) of the counted input translator parts.",
          "class_totals.it_cpu_seconds", "input translator class table TOTAL CPU",
          [](const figures &f) { return f.it_cpu_seconds; });
  seconds("sp_cpu", "Accepted CPU seconds of the counted simulation program parts.",
          "class_totals.sp_cpu_seconds", "simulation program class table TOTAL CPU",
          [](const figures &f) { return f.sp_cpu_seconds; });
  seconds("cpu_sec",
          "Accepted simulation program CPU seconds of every matching record, abnormal runs and "
          "short records included.",
          "matrix.sp_cpu_seconds_total", "run analysis CPU-SEC",
          [](const figures &f) { return f.matched_sp_cpu_seconds; });
  seconds("run_cpu", "Accepted simulation program CPU seconds of the runs, counted or not.",
          "months[].sp_cpu_seconds (by month)", "",
          [](const figures &f) { return f.run_sp_cpu_seconds; });
  amount("resource_units",
         "Resource units (VFRU) of the runs whose simulation program part counted, all types.",
         "matrix.resource_units_total", "run analysis VFRU",
         [](const figures &f) { return f.resource_units; });
  amount("vfru_used", "VFRU used as the runs record it, each below 1.0e7 (0 for an abnormal end).",
         "run_log.vfru_total", "run log TOTAL VFRU", [](const figures &f) { return f.vfru_used; });
  add({"first_run", value_kind::date, fold_rule::earliest,
       "Date of the group's earliest run with a calendar date.", "first_run_date", "",
       [](const figures &f) { return date_value(f.first_run); }});
  add({"last_run", value_kind::date, fold_rule::latest,
       "Date of the group's latest run with a calendar date.", "last_run_date", "",
       [](const figures &f) { return date_value(f.last_run); }});

  for (int c = 1; c <= usage::class_count; ++c) {
    const std::size_t i = static_cast<std::size_t>(c - 1);
    const std::string name(usage::class_name(c));
    const std::string low = lower(name);
    count("runs_" + low, "Runs of class " + name + ", whether or not their parts counted.",
          "months[].runs_by_class." + name + " (summed)", "",
          [n, i](const figures &f) { return n(f.runs_by_class[i]); });
    count("it_runs_" + low, "Input translator parts counted of class " + name + ".",
          "matrix.it_runs." + name, "run analysis INPUT TRANSLATOR " + name,
          [n, i](const figures &f) { return n(f.it_runs[i]); });
    count("sp_runs_" + low, "Simulation program parts counted of class " + name + ".",
          c <= usage::sp_class_count ? "classes[class=" + name + "].sp.runs" : "",
          c <= usage::sp_class_count ? "run analysis SIMULATION PROGRAM " + name : "",
          [n, i](const figures &f) { return n(f.sp_runs[i]); });
    seconds("it_cpu_" + low,
            "Accepted CPU seconds of the counted input translator parts of class " + name + ".",
            "classes[class=" + name + "].it.cpu_seconds_total",
            "input translator class table " + name + " CPU",
            [i](const figures &f) { return f.it_cpu_by_class[i]; });
    seconds("sp_cpu_" + low,
            "Accepted CPU seconds of the counted simulation program parts of class " + name + ".",
            c <= usage::sp_class_count ? "classes[class=" + name + "].sp.cpu_seconds_total" : "",
            "simulation program class table " + name + " CPU",
            [i](const figures &f) { return f.sp_cpu_by_class[i]; });
  }
  for (int t = 1; t <= usage::resource_type_count; ++t) {
    const std::size_t i = static_cast<std::size_t>(t - 1);
    const std::string name(usage::resource_type_name(t));
    const std::string member = "resources[type=" + std::to_string(t) + "]";
    amount("units_" + lower(name),
           "Resource units of type " + name + " (" + std::to_string(t) +
               ") of the runs whose simulation program part counted.",
           member + ".units", "resource units summary " + name,
           [i](const figures &f) { return f.units_by_type[i]; });
    fields_.back().by_type = true;
    count("usage_" + lower(name),
          "Usage counts (0 to 999) of type " + name + " (" + std::to_string(t) + ") of those runs.",
          member + ".usage", "resource units summary " + name + " usage",
          [n, i](const figures &f) { return n(f.usage_by_type[i]); });
    fields_.back().by_type = true;
  }
}

const usage_field *usage_field_table::find(std::string_view name) const {
  for (const usage_field &f : fields_)
    if (f.name == name) return &f;
  return nullptr;
}

std::string usage_fields_help(const usage_field_table &table) {
  std::string text =
      "Fields of zacc-acct usage -o (comma-separated; default " +
      std::string(default_usage_fields) +
      "),\neach with the member of an identifier in zacc-report --json and the legacy column\n"
      "it equals (see docs/usage.md for the figures that differ and why):\n\n";
  for (const usage_field &f : table.fields()) {
    text += f.name + "\n    " + f.description + "\n";
    if (!f.json_member.empty()) text += "    JSON: " + f.json_member;
    if (!f.legacy.empty())
      text += (f.json_member.empty() ? "    " : "; ") + std::string("legacy: ") + f.legacy;
    if (!f.json_member.empty() || !f.legacy.empty()) text += "\n";
  }
  return text;
}

}  // namespace zacc::acct
