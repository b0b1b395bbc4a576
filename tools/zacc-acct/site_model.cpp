#include "site_model.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace zacc::acct {

namespace {

// How often a user works in more than their home account and project:
// one more membership, two more, three more (per 10000 users).
constexpr std::uint64_t second_membership_per_10000 = 4000;
constexpr std::uint64_t third_membership_per_10000 = 1500;
constexpr std::uint64_t fourth_membership_per_10000 = 500;
// Of the further memberships, those in another account; the rest are
// another project of the home account.
constexpr std::uint64_t other_account_per_10000 = 5000;
// Runs of the user ranked r (0 first) go as 1 / (r + 1)^skew: with 2,000
// users the top 1% run about a third of all runs.
constexpr double run_skew = 0.9;
// Runs a user charges to their home membership; the rest spread evenly.
constexpr std::uint64_t home_runs_per_10000 = 7000;

// The projects of account a: a, a + A, a + 2A, ... below P; with fewer
// projects than accounts, accounts share them.
struct project_plan {
  std::uint64_t accounts, projects;
  std::uint64_t count_of(std::uint64_t a) const {
    return projects >= accounts ? (projects - a + accounts - 1) / accounts : 1;
  }
  std::uint64_t project(std::uint64_t a, std::uint64_t k) const {
    return projects >= accounts ? a + k * accounts : a % projects;
  }
};

// An account, mostly one of the large ones (the low numbers).
std::uint64_t skewed_account(std::uint64_t accounts, splitmix64 &random) {
  const double u = random.uniform();
  return std::min(accounts - 1, static_cast<std::uint64_t>(u * u * static_cast<double>(accounts)));
}

// A user's home account: the first users fill every account once, the
// rest go mostly to the large accounts.
std::uint64_t home_account(std::uint64_t user, std::uint64_t accounts, splitmix64 &random) {
  return user < accounts ? user : skewed_account(accounts, random);
}

}  // namespace

site_model::site_model(const site_counts &counts, std::uint64_t seed) {
  const std::uint64_t users = std::clamp<std::uint64_t>(counts.users, 1, max_site_count);
  const std::uint64_t accounts = std::clamp<std::uint64_t>(counts.accounts, 1, max_site_count);
  const std::uint64_t projects = std::clamp<std::uint64_t>(counts.projects, 1, max_site_count);
  const project_plan plan{accounts, projects};
  splitmix64 random(seed ^ 0x5173e0de11a5c0deULL);  // apart from the records' sequence

  std::vector<std::uint64_t> users_in(accounts, 0);
  std::vector<std::vector<site_membership>> of_user(users);
  for (std::uint64_t u = 0; u < users; ++u) {
    const std::uint64_t a = home_account(u, accounts, random);
    // Round the account's projects, so that each gets users in turn.
    const std::uint64_t k = users_in[a]++ % plan.count_of(a);
    auto &own = of_user[u];
    own.push_back({static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(a),
                   static_cast<std::uint32_t>(plan.project(a, k))});
    int more = random.chance(second_membership_per_10000) ? 1 : 0;
    if (more && random.chance(third_membership_per_10000 * 10000 / second_membership_per_10000))
      ++more;
    if (more == 2 &&
        random.chance(fourth_membership_per_10000 * 10000 / third_membership_per_10000))
      ++more;
    for (int m = 0; m < more; ++m) {
      std::uint64_t b = a;
      if (random.chance(other_account_per_10000)) b = skewed_account(accounts, random);
      const std::uint64_t p = plan.project(b, random.below(plan.count_of(b)));
      const site_membership next{static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(b),
                                 static_cast<std::uint32_t>(p)};
      const bool known = std::any_of(own.begin(), own.end(), [&](const site_membership &x) {
        return x.account == next.account && x.project == next.project;
      });
      if (!known) own.push_back(next);
    }
  }
  // Accounts and projects that no user took: each gets a user of its own
  // number, who then works in it too.
  std::vector<bool> account_taken(accounts), project_taken(projects);
  for (const auto &own : of_user)
    for (const site_membership &m : own) account_taken[m.account] = project_taken[m.project] = true;
  for (std::uint64_t a = 0; a < accounts; ++a) {
    for (std::uint64_t k = 0; k < plan.count_of(a); ++k) {
      const std::uint64_t p = plan.project(a, k);
      if (account_taken[a] && project_taken[p]) continue;
      const std::uint64_t u = (a + k * accounts) % users;
      of_user[u].push_back({static_cast<std::uint32_t>(u), static_cast<std::uint32_t>(a),
                            static_cast<std::uint32_t>(p)});
      account_taken[a] = project_taken[p] = true;
    }
  }

  first_of_user_.reserve(users + 1);
  for (const auto &own : of_user) {
    first_of_user_.push_back(memberships_.size());
    memberships_.insert(memberships_.end(), own.begin(), own.end());
  }
  first_of_user_.push_back(memberships_.size());

  // The users' ranks by how much they run, shuffled so that the heavy
  // users are not simply the first numbers.
  std::vector<std::uint64_t> rank(users);
  std::iota(rank.begin(), rank.end(), std::uint64_t{0});
  for (std::uint64_t i = users - 1; i > 0; --i) std::swap(rank[i], rank[random.below(i + 1)]);
  cumulative_weight_.resize(users);
  double total = 0.0;
  for (std::uint64_t u = 0; u < users; ++u) {
    total += std::pow(static_cast<double>(rank[u] + 1), -run_skew);
    cumulative_weight_[u] = total;
  }
  for (double &w : cumulative_weight_) w /= total;
  cumulative_weight_.back() = 1.0;
}

std::size_t site_model::pick(splitmix64 &random) const {
  const double u = random.uniform();
  const auto user = static_cast<std::size_t>(
      std::upper_bound(cumulative_weight_.begin(), cumulative_weight_.end(), u) -
      cumulative_weight_.begin());
  const std::size_t first = first_of_user_[std::min(user, cumulative_weight_.size() - 1)];
  const std::size_t count =
      first_of_user_[std::min(user, cumulative_weight_.size() - 1) + 1] - first;
  if (count == 1 || random.chance(home_runs_per_10000)) return first;
  return first + 1 + random.below(count - 1);
}

}  // namespace zacc::acct
