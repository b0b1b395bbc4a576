// Synthetic accounting records: a population of identities (logon ID,
// account, project, project name, user name) running a realistic mix of
// runs over a period, in time order. The same settings always give the
// same records.
#ifndef ZACC_ACCT_SYNTHETIC_H
#define ZACC_ACCT_SYNTHETIC_H

#include <cstdint>
#include <optional>
#include <string>

#include "common/record_builder.h"
#include "site_model.h"
#include "splitmix64.h"
#include "synthetic_tables.h"
#include "zacc/format/identifier_kinds.h"

namespace zacc::acct {

struct synthetic_settings {
  std::uint64_t records = 0;
  // Distinct identifiers of the kind `by`; the other kinds follow from them
  // (each logon ID has its own user name; accounts, project IDs and project
  // names are shared by two or four identities, unless `by` names them).
  std::uint64_t ids = 1;
  std::uint64_t seed = 1;
  std::int64_t from_days = 0;  // days since 1970-01-01, inclusive
  std::int64_t to_days = 0;    // inclusive, not before from_days
  std::int64_t by = format::account_kind;
  // Given: a site's identities (site_model.h) instead of `ids` of `by`.
  std::optional<site_counts> site;
};

inline constexpr std::uint64_t max_synthetic_ids = 10000000;
inline constexpr std::uint64_t max_synthetic_records = 1000000000000;

class synthetic_records {
 public:
  explicit synthetic_records(const synthetic_settings &s);

  // The next record; valid until the next call.
  const tools::record_builder &next();

 private:
  std::uint64_t pick_identity();
  // The logon ID's number, and the other identifiers, of an identity.
  std::uint64_t logon_of(std::uint64_t identity) const;
  void fill_identity(std::uint64_t identity);
  void fill_class(synthetic::record_class what);
  void fill_steps(synthetic::record_class what);
  void fill_charges();
  void fill_characteristics(synthetic::record_class what);
  void fill_names(const std::string &logon);

  synthetic_settings settings_;
  std::optional<site_model> site_;  // an identity is then a membership
  splitmix64 random_;
  std::uint64_t serial_ = 0;
  tools::record_builder blank_full_;
  tools::record_builder record_;
};

}  // namespace zacc::acct

#endif
