#include <nlohmann/json.hpp>

#include "statement.h"

namespace zacc::rates {

namespace {

using nlohmann::json;

double amount(cents c) { return static_cast<double>(c) / 100.0; }

json line_json(const statement_line &l) {
  json j = json::object();
  if (!l.user.empty()) j["user"] = l.user;
  j["runs"] = l.runs;
  j["it_cpu_hours"] = l.it_cpu_hours;
  j["sp_cpu_hours"] = l.sp_cpu_hours;
  j["resource_units"] = l.resource_units;
  j["charge"] = {{"input_translator", amount(l.it_cpu_charge)},
                 {"simulation_program", amount(l.sp_cpu_charge)},
                 {"resource_units", amount(l.resource_units_charge)},
                 {"total", amount(l.charge())}};
  return j;
}

json date_or_null(const std::string &d) { return d.empty() ? json(nullptr) : json(d); }

}  // namespace

void write_statements_json(std::ostream &out, const statement_set &s) {
  json doc = {{"schema_version", statement_schema_version},
              {"currency", s.currency},
              {"period", {{"from", date_or_null(s.from)}, {"to", date_or_null(s.to)}}}};
  json &list = doc["statements"] = json::array();
  for (const statement &st : s.statements) {
    json lines = json::array();
    for (const statement_line &l : st.lines) lines.push_back(line_json(l));
    list.push_back({{s.of, st.holder}, {"lines", lines}, {"total", line_json(st.total())}});
  }
  out << doc.dump(-1, ' ', false, json::error_handler_t::replace) << '\n';
}

}  // namespace zacc::rates
