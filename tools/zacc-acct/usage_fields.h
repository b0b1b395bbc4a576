// The fields of zacc-acct usage: one table of every field a usage table can
// show, with its definition in one sentence, the member of zacc-report
// --json and the legacy column it matches, and how a total row takes it
// from the rows it totals. A new figure is one more row of the table.
#ifndef ZACC_ACCT_USAGE_FIELDS_H
#define ZACC_ACCT_USAGE_FIELDS_H

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zacc/usage/usage.h"

namespace zacc::acct {

// What a field's number is, which says how it is written and whether
// --time-unit scales it.
enum class value_kind {
  count,    // a whole number
  seconds,  // CPU time, in the --time-unit
  amount,   // resource units, money: a real number
  date,     // a run date as year * 10000 + month * 100 + day, 0 for none
};

// How a total row takes the field from its rows: their sum (in the order
// listed), or the earliest or latest date among them.
enum class fold_rule { sum, earliest, latest };

struct usage_field {
  std::string name;
  value_kind kind;
  fold_rule fold;
  std::string description;  // one sentence
  std::string json_member;  // of an identifier in zacc-report --json; "" when none
  std::string legacy;       // the legacy report's column or line; "" when none
  std::function<double(const usage::figures &)> value;  // of a group, in seconds for times
  // Read from the figures by resource type (which the pass then keeps).
  bool by_type = false;
};

class usage_field_table {
 public:
  // Every figure of the usage layer.
  usage_field_table();
  void add(usage_field field) { fields_.push_back(std::move(field)); }
  const std::vector<usage_field> &fields() const { return fields_; }
  // The field named `name`, or nullptr.
  const usage_field *find(std::string_view name) const;

 private:
  std::vector<usage_field> fields_;
};

// The fields shown without -o: who used what.
inline constexpr std::string_view default_usage_fields =
    "runs,abnormal,it_cpu,sp_cpu,resource_units,first_run,last_run";

// --help-format: every field with its definition and its counterparts.
std::string usage_fields_help(const usage_field_table &table);

}  // namespace zacc::acct

#endif
