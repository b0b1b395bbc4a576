// The identities of a site as they are: accounts of several users, users
// in several accounts and projects, a few users who run far more than the
// rest. Each user has one logon ID and one user name; a membership is a
// user working in one account on one project, and a run is charged to one
// membership. The same counts and seed always give the same site.
#ifndef ZACC_ACCT_SITE_MODEL_H
#define ZACC_ACCT_SITE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "splitmix64.h"

namespace zacc::acct {

struct site_counts {
  std::uint64_t users = 0, accounts = 0, projects = 0;  // each at least 1
};

// Each count at most this (the names hold seven digits).
inline constexpr std::uint64_t max_site_count = 1000000;

struct site_membership {
  std::uint32_t user = 0, account = 0, project = 0;
};

class site_model {
 public:
  site_model(const site_counts &counts, std::uint64_t seed);

  // Grouped by user, a user's home account and project first. Every user,
  // account and project is in at least one.
  const std::vector<site_membership> &memberships() const { return memberships_; }

  // The membership of a run: a user by their weight (a few heavy users,
  // many light ones), then mostly their home membership.
  std::size_t pick(splitmix64 &random) const;

 private:
  std::vector<site_membership> memberships_;
  std::vector<std::size_t> first_of_user_;  // users + 1 entries
  std::vector<double> cumulative_weight_;   // by user, the last 1.0
};

}  // namespace zacc::acct

#endif
