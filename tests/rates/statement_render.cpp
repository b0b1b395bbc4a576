// The statements of a fixture written in the three forms, for
// statement_check.py:
//   statement_render DIR   (writes DIR/statements.csv, .json, .html, and
//                           the same as statements of projects in
//                           DIR/statements-project.csv and .json)
#include <fstream>
#include <iostream>
#include <string>

#include "rates/statement.h"

using namespace zacc::rates;

int main(int argc, char **argv) {
  if (argc != 2) {
    std::cerr << "usage: statement_render DIR\n";
    return 2;
  }
  const rate_table rates = parse_rates(R"(currency = "EUR"
[cpu_hour.input_translator]
default = 0.35
[cpu_hour.simulation_program]
STD = 4.10
EDIT = 1.15
[resource_unit]
default = 0.013
[accounts.A0000002]
resource_unit.default = 0.007
)",
                                       "fixture");
  statement_set set;
  set.currency = rates.currency;
  set.from = "2024-03-01";
  set.to = "2024-03-31";
  // Three accounts; names that need quoting in CSV and escaping in HTML;
  // amounts whose parts round up and down.
  const char *accounts[] = {"A0000001", "A0000002", "A,\"<b>3</b>"};
  for (int a = 0; a < 3; ++a) {
    statement st;
    st.holder = accounts[a];
    for (int u = 0; u < 4 + a * 3; ++u) {
      charged_usage usage;
      usage.it_cpu_seconds[0] = 12.3 * (u + 1);
      usage.it_cpu_seconds[5] = 1.7 * u;
      usage.sp_cpu_seconds[0] = 1234.567 * (u + 1) * (a + 1);
      usage.sp_cpu_seconds[1] = 333.3 * u;
      usage.resource_units[20] = 517.77 * (u + 2);
      usage.resource_units[99] = 0.385 * u;
      const std::string user = u == 1 ? "O'Brien, \"Pat\" <i>" : "U. SER " + std::to_string(u);
      st.lines.push_back(line_of(user, 10 + u, usage, rates.for_account(st.holder)));
    }
    set.statements.push_back(std::move(st));
  }
  const std::string dir = argv[1];
  std::ofstream csv(dir + "/statements.csv", std::ios::binary);
  write_statements_csv(csv, set);
  std::ofstream json(dir + "/statements.json", std::ios::binary);
  write_statements_json(json, set);
  std::ofstream html(dir + "/statements.html", std::ios::binary);
  write_statements_html(html, set);
  set.of = "project";
  std::ofstream project_csv(dir + "/statements-project.csv", std::ios::binary);
  write_statements_csv(project_csv, set);
  std::ofstream project_json(dir + "/statements-project.json", std::ios::binary);
  write_statements_json(project_json, set);
  return csv && json && html && project_csv && project_json ? 0 : 1;
}
