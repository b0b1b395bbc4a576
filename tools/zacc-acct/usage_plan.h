// What zacc-acct usage makes of its options before it reads a record (the
// fields, the charge fields of --rates, the table's shape and the usage
// layer's request) and the table it makes of the groups tallied: one
// definition for the command and the Python package.
#ifndef ZACC_ACCT_USAGE_PLAN_H
#define ZACC_ACCT_USAGE_PLAN_H

#include <optional>

#include "usage_fields.h"
#include "usage_options.h"
#include "usage_table.h"
#include "zacc/usage/usage.h"
#ifdef ZACC_RATES
#include "usage_charges.h"
#endif

namespace zacc::acct {

class usage_plan {
 public:
  // Throws tool_error: an unknown field or period (with the nearest name),
  // a rates file refused (read first, so that a refusal reads nothing).
  explicit usage_plan(const usage_options &options);
  usage_plan(const usage_plan &) = delete;
  usage_plan &operator=(const usage_plan &) = delete;

  const usage::request &request() const { return asked_; }
  // The table of `result`, tallied for request().
  usage_table table_of(const usage::result &result);
#ifdef ZACC_RATES
  const std::optional<rates::rate_table> &rates() const { return rates_; }
#endif

 private:
#ifdef ZACC_RATES
  std::optional<rates::rate_table> rates_;
  std::optional<group_prices> prices_;
#endif
  usage_field_table fields_;
  table_request shape_;
  usage::request asked_;
};

// --help-format's text: every field, and the charge fields where the build
// reads rates files.
std::string usage_format_help();

}  // namespace zacc::acct

#endif
