// A usage table: the groups of the usage layer as rows, within each
// identifier (and period) the rows it holds followed by its subtotal row,
// and the site total last. Every total row takes each field from the rows
// directly under it, in the order listed, by the field's fold rule, so that
// a subtotal is the sum of its rows and the site total the sum of its
// subtotals, in every field and at full precision.
#ifndef ZACC_ACCT_USAGE_TABLE_H
#define ZACC_ACCT_USAGE_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "usage_fields.h"
#include "zacc/usage/usage.h"

namespace zacc::acct {

enum class row_kind {
  group,     // one group of the usage layer
  others,    // the groups --top left out under one parent, as one row
  subtotal,  // of an identifier (or a period) over the rows under it
  total,     // of the whole table
};
std::string_view row_kind_name(row_kind kind);

struct usage_row {
  row_kind kind = row_kind::group;
  std::vector<std::string> keys;  // one per key column; empty below a total's level
  std::vector<double> values;     // one per field of the table
};

struct table_request {
  std::vector<const usage_field *> fields;  // shown, in order
  const usage_field *sort = nullptr;        // none: by key
  bool descending = false;
  std::int64_t top = 0;           // 0: all rows
  double seconds_per_unit = 1.0;  // of --time-unit: 1, 60 or 3600
};

struct usage_table {
  std::vector<std::string> key_columns;     // the period's name, then the kinds' options
  std::vector<const usage_field *> fields;  // as asked
  std::vector<usage_row> rows;              // values: the fields, then the sort field if apart
};

// The kinds of `asked` are those the result was tallied by.
usage_table build_usage_table(const usage::result &result, const usage::request &asked,
                              const table_request &request);

}  // namespace zacc::acct

#endif
