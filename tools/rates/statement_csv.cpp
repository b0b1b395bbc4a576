#include "csv_text.h"
#include "statement.h"

namespace zacc::rates {

namespace {

void line_columns(report_tool::csv_row &row, const statement_line &l) {
  row.integer(l.runs)
      .real(l.it_cpu_hours)
      .real(l.sp_cpu_hours)
      .real(l.resource_units)
      .text(amount_text(l.it_cpu_charge))
      .text(amount_text(l.sp_cpu_charge))
      .text(amount_text(l.resource_units_charge))
      .text(amount_text(l.charge()));
}

}  // namespace

void write_statements_csv(std::ostream &out, const statement_set &s) {
  report_tool::csv_row row;
  row.text("currency").text("from").text("to").text(s.of);
  for (const char *h : {"scope", "user", "runs", "it_cpu_hours", "sp_cpu_hours", "resource_units",
                        "it_cpu_charge", "sp_cpu_charge", "resource_units_charge", "charge"})
    row.text(h);
  out << row.end();
  for (const statement &st : s.statements) {
    const auto start = [&](const char *scope) {
      row.text(s.currency).text(s.from).text(s.to).text(st.holder).text(scope);
    };
    for (const statement_line &l : st.lines) {
      start("user");
      row.text(l.user);
      line_columns(row, l);
      out << row.end();
    }
    start("total");
    row.empty();
    line_columns(row, st.total());
    out << row.end();
  }
}

}  // namespace zacc::rates
