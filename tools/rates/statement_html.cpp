#include <cstdio>
#include <string_view>

#include "statement.h"

namespace zacc::rates {

namespace {

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string figure(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", v);
  return buf;
}

constexpr std::string_view page_style = R"(
body { font-family: system-ui, sans-serif; color: #1b1f24; margin: 2rem; }
h1 { font-size: 1.4rem; margin: 0 0 0.3rem; }
p.facts { margin: 0 0 1rem; color: #444; }
table { border-collapse: collapse; width: 100%; font-size: 0.9rem; }
th, td { padding: 0.25rem 0.5rem; border-bottom: 1px solid #ccd; text-align: right; }
th:first-child, td:first-child { text-align: left; white-space: nowrap; }
tfoot td { font-weight: bold; border-top: 2px solid #1b1f24; }
section.statement { margin-bottom: 3rem; }
@media print {
  @page { size: A4 landscape; margin: 15mm; }
  body { margin: 0; }
  section.statement { break-after: page; margin: 0; }
  section.statement:last-of-type { break-after: auto; }
}
)";

void row(std::ostream &out, const char *cell, const statement_line &l, std::string_view first) {
  out << "<tr><" << cell << ">" << escaped(first) << "</" << cell << ">";
  for (const std::string &v :
       {std::to_string(l.runs), figure(l.it_cpu_hours), figure(l.sp_cpu_hours),
        figure(l.resource_units), amount_text(l.it_cpu_charge), amount_text(l.sp_cpu_charge),
        amount_text(l.resource_units_charge), amount_text(l.charge())})
    out << "<td>" << v << "</td>";
  out << "</tr>\n";
}

}  // namespace

void write_statements_html(std::ostream &out, const statement_set &s) {
  const std::string period =
      s.from.empty() && s.to.empty()
          ? std::string("the whole file")
          : (s.from.empty() ? "the start" : s.from) + " to " + (s.to.empty() ? "the end" : s.to);
  out << "<!DOCTYPE html>\n<html lang=\"en\" data-ready=\"true\">\n<head>\n<meta "
         "charset=\"utf-8\">\n"
      << "<title>Statements, " << escaped(period) << "</title>\n<style>" << page_style
      << "</style>\n</head>\n<body>\n";
  for (const statement &st : s.statements) {
    out << "<section class=\"statement\">\n<h1>Statement for " << escaped(s.of) << ' '
        << escaped(st.holder) << "</h1>\n<p class=\"facts\">Period: " << escaped(period)
        << ". Amounts in " << escaped(s.currency)
        << ".</p>\n<table>\n<thead><tr><th>User</th><th>Runs</th>"
        << "<th>Input translator CPU hours</th><th>Simulation program CPU hours</th>"
        << "<th>Resource units</th><th>Input translator charge</th>"
        << "<th>Simulation program charge</th><th>Resource units charge</th><th>Charge</th>"
        << "</tr></thead>\n<tbody>\n";
    for (const statement_line &l : st.lines) row(out, "td", l, l.user);
    out << "</tbody>\n<tfoot>\n";
    row(out, "td", st.total(), "Total");
    out << "</tfoot>\n</table>\n</section>\n";
  }
  out << "</body>\n</html>\n";
}

}  // namespace zacc::rates
