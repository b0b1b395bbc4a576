// Statements: for each account (or project) of a period, its usage
// itemised by user and what it costs at the rates, with its total. Amounts are kept
// in hundredths of the currency: each part of a line is rounded to the
// hundredth, a line's charge is the sum of its parts and a statement's the
// sum of its lines, so that every printed total adds up.
#ifndef ZACC_RATES_STATEMENT_H
#define ZACC_RATES_STATEMENT_H

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "charge.h"
#include "rates.h"

namespace zacc::rates {

// An amount of money in hundredths of the currency.
using cents = std::int64_t;

// "12.34", "-0.05".
std::string amount_text(cents c);

struct statement_line {
  std::string user;  // empty on a statement's total line
  std::int64_t runs = 0;
  double it_cpu_hours = 0.0, sp_cpu_hours = 0.0;  // accepted CPU time
  double resource_units = 0.0;
  cents it_cpu_charge = 0, sp_cpu_charge = 0, resource_units_charge = 0;
  cents charge() const { return it_cpu_charge + sp_cpu_charge + resource_units_charge; }

  statement_line &operator+=(const statement_line &other);  // but the user
};

// A line of `usage` at `prices`.
statement_line line_of(std::string user, std::int64_t runs, const charged_usage &usage,
                       const price_list &prices);

struct statement {
  std::string holder;                 // the account or project billed
  std::vector<statement_line> lines;  // one per user, in the order given
  statement_line total() const;       // the sum of the lines
};

struct statement_set {
  // What the statements are of: "account" or "project", the identifier
  // kind's name, which names the holder's column and member.
  std::string of = "account";
  std::string currency;
  std::string from, to;  // the period, YYYY-MM-DD; empty: not limited
  std::vector<statement> statements;
};

// The statements as CSV (RFC 4180, CR LF): a header row, then for each
// holder its users' rows and its total row (user empty, scope "total").
void write_statements_csv(std::ostream &out, const statement_set &s);

// The statements as one JSON document (schema/zacc-acct-bill.schema.json).
void write_statements_json(std::ostream &out, const statement_set &s);

// The statements as one printable HTML page, each holder on a page of
// its own; nothing is loaded from elsewhere.
void write_statements_html(std::ostream &out, const statement_set &s);

inline constexpr int statement_schema_version = 1;

}  // namespace zacc::rates

#endif
