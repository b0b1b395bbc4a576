#include "usage_charges.h"

#include <algorithm>

#include "zacc/format/identifier_kinds.h"

namespace zacc::acct {

rates::charged_usage charged_usage_of(const usage::figures &f) {
  rates::charged_usage u;
  std::copy_n(f.it_cpu_by_class.begin(), u.it_cpu_seconds.size(), u.it_cpu_seconds.begin());
  std::copy_n(f.sp_cpu_by_class.begin(), u.sp_cpu_seconds.size(), u.sp_cpu_seconds.begin());
  std::copy_n(f.units_by_type.begin(), u.resource_units.size(), u.resource_units.begin());
  return u;
}

void group_prices::take(const usage::result &result, const usage::request &asked) {
  const auto at = std::find(asked.kinds.begin(), asked.kinds.end(), format::account_kind);
  by_group_.clear();
  if (at == asked.kinds.end()) return;
  const auto level = static_cast<std::size_t>(at - asked.kinds.begin());
  for (const usage::group &g : result.groups)
    by_group_[&g.totals] = &rates_.for_account(g.names[level]);
}

const rates::price_list &group_prices::of(const usage::figures &group) const {
  const auto it = by_group_.find(&group);
  return it == by_group_.end() ? rates_.site : *it->second;
}

void add_charge_fields(usage_field_table &table, const group_prices &prices,
                       const std::string &currency) {
  const auto charge = [&](std::string name, std::string what, auto part) {
    table.add(
        {std::move(name), value_kind::amount, fold_rule::sum,
         what +
             ", at the prices of --rates (an account's own where the rows are of accounts), in " +
             currency + ".",
         "", "", [&prices, part](const usage::figures &f) {
           return part(rates::charge_of(charged_usage_of(f), prices.of(f)));
         }});
  };
  charge(
      "charge",
      "The charge: its three parts (it_cpu_charge, sp_cpu_charge, resource_units_charge) together",
      [](const rates::charge_parts &c) { return c.total(); });
  charge("it_cpu_charge", "Input translator CPU hours by class, each class at its price",
         [](const rates::charge_parts &c) { return c.it_cpu; });
  charge("sp_cpu_charge", "Simulation program CPU hours by class, each class at its price",
         [](const rates::charge_parts &c) { return c.sp_cpu; });
  charge("resource_units_charge", "Resource units by type, each type at its price",
         [](const rates::charge_parts &c) { return c.resource_units; });
}

rates::statement_set statements_of(const usage::result &result, const rates::rate_table &rates,
                                   const std::string &from, const std::string &to,
                                   std::int64_t holder_kind) {
  const bool of_accounts = holder_kind == format::account_kind;
  rates::statement_set set;
  set.of = std::string(format::identifier_kinds[static_cast<std::size_t>(holder_kind - 1)].option);
  set.currency = rates.currency;
  set.from = from;
  set.to = to;
  for (const usage::group &g : result.groups) {
    if (set.statements.empty() || set.statements.back().holder != g.names[0]) {
      set.statements.emplace_back();
      set.statements.back().holder = g.names[0];
    }
    rates::statement &st = set.statements.back();
    // A project's runs may be of several accounts, so a project is billed
    // at the site's prices (usage_plan refuses rates with accounts' own).
    const rates::price_list &prices = of_accounts ? rates.for_account(st.holder) : rates.site;
    st.lines.push_back(
        rates::line_of(g.names[1], g.totals.runs, charged_usage_of(g.totals), prices));
  }
  return set;
}

}  // namespace zacc::acct
