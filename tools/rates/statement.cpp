#include "statement.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace zacc::rates {

namespace {

cents to_cents(double amount) { return static_cast<cents>(std::llround(amount * 100.0)); }

}  // namespace

std::string amount_text(cents c) {
  char buf[32];
  const unsigned long long a = static_cast<unsigned long long>(c < 0 ? -c : c);
  std::snprintf(buf, sizeof buf, "%s%llu.%02llu", c < 0 ? "-" : "", a / 100, a % 100);
  return buf;
}

statement_line &statement_line::operator+=(const statement_line &o) {
  runs += o.runs;
  it_cpu_hours += o.it_cpu_hours;
  sp_cpu_hours += o.sp_cpu_hours;
  resource_units += o.resource_units;
  it_cpu_charge += o.it_cpu_charge;
  sp_cpu_charge += o.sp_cpu_charge;
  resource_units_charge += o.resource_units_charge;
  return *this;
}

statement_line line_of(std::string user, std::int64_t runs, const charged_usage &usage,
                       const price_list &prices) {
  statement_line l;
  l.user = std::move(user);
  l.runs = runs;
  for (const double s : usage.it_cpu_seconds) l.it_cpu_hours += s / seconds_per_hour;
  for (const double s : usage.sp_cpu_seconds) l.sp_cpu_hours += s / seconds_per_hour;
  for (const double u : usage.resource_units) l.resource_units += u;
  const charge_parts c = charge_of(usage, prices);
  l.it_cpu_charge = to_cents(c.it_cpu);
  l.sp_cpu_charge = to_cents(c.sp_cpu);
  l.resource_units_charge = to_cents(c.resource_units);
  return l;
}

statement_line statement::total() const {
  statement_line t;
  for (const statement_line &l : lines) t += l;
  return t;
}

}  // namespace zacc::rates
