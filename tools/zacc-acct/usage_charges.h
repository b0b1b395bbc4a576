// What the groups of zacc-acct usage cost at a site's rates: the charge
// fields of a usage table (the charge and its three parts, each group at
// its account's prices) and the statements of --statement (each account's
// users, at the account's prices).
#ifndef ZACC_ACCT_USAGE_CHARGES_H
#define ZACC_ACCT_USAGE_CHARGES_H

#include <string>
#include <unordered_map>

#include "rates/charge.h"
#include "rates/rates.h"
#include "rates/statement.h"
#include "usage_fields.h"
#include "zacc/usage/usage.h"

namespace zacc::acct {

// The usage a group is charged for: its accepted CPU seconds by program
// and class, its resource units by type.
rates::charged_usage charged_usage_of(const usage::figures &f);

// The prices of each group of a result: its account's when the result is
// grouped by account, else the site's.
class group_prices {
 public:
  explicit group_prices(const rates::rate_table &rates) : rates_(rates) {}
  // Takes the groups of `result`, which must outlive the lookups.
  void take(const usage::result &result, const usage::request &asked);
  const rates::price_list &of(const usage::figures &group) const;

 private:
  const rates::rate_table &rates_;
  std::unordered_map<const usage::figures *, const rates::price_list *> by_group_;
};

// Adds the fields charge, it_cpu_charge, sp_cpu_charge and
// resource_units_charge, priced by `prices`, which takes the groups later.
void add_charge_fields(usage_field_table &table, const group_prices &prices,
                       const std::string &currency);

// The statements of a result grouped by `holder_kind` (account or project)
// and user: a holder's users in the result's order, an account's at the
// account's prices, a project's at the site's.
rates::statement_set statements_of(const usage::result &result, const rates::rate_table &rates,
                                   const std::string &from, const std::string &to,
                                   std::int64_t holder_kind);

}  // namespace zacc::acct

#endif
