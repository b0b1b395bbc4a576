// Random records that make two ways of reading a file differ if either is
// wrong: short records that take the fields of the record before them,
// records shorter and longer than the layout, names that differ in their
// last characters, abnormal ends and every run class. The same generator
// state gives the same records, whatever the compiler: every draw is its
// own statement.
#ifndef ZACC_TESTS_SUPPORT_ADVERSARIAL_RECORDS_H
#define ZACC_TESTS_SUPPORT_ADVERSARIAL_RECORDS_H

#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "common/record_builder.h"
#include "common/sample_records.h"
#include "zacc/format/record_layout.h"

namespace zacc::test_support {

inline const char *random_name(std::mt19937_64 &rng, std::span<const char *const> names) {
  return names[rng() % names.size()];
}

// A short record of a random name, dated 1 June 1999, sometimes cut (when
// `cut`) to fewer bytes than a short record has.
inline tools::record_builder adversarial_short_record(std::mt19937_64 &rng,
                                                      std::span<const char *const> names,
                                                      bool cut) {
  using namespace format;
  tools::record_builder s = tools::short_record(random_name(rng, names), "", "");
  if (rng() % 2) s.text(f_account_no, random_name(rng, names));
  s.integer(f_run_month, 6).integer(f_run_day, 1).integer(f_run_year, 1999);
  const bool resized = rng() % 4 == 0;
  if (resized && cut) s.resize(rng() % 128);
  return s;
}

// The run's class, its edit flag and how each of its parts ran and ended
// (abnormal ends among them).
inline void set_random_outcome(std::mt19937_64 &rng, tools::record_builder &r) {
  using namespace format;
  const std::int64_t types[] = {1, 1, 1, 10, 100, 1000, 10000, 100000, 1000000, 7};
  r.integer(f_run_type_code, types[rng() % 10])
      .integer(f_edit_flag, static_cast<std::int64_t>(rng() % 3));
  r.integer(f_it_ran, static_cast<std::int64_t>(rng() % 3))
      .integer(f_sp_ran, static_cast<std::int64_t>(rng() % 3));
  r.integer(f_it_return_code, rng() % 6 == 0 ? 32 : static_cast<std::int64_t>(rng() % 5));
  r.integer(f_sp_return_code, rng() % 6 == 0 ? 32 : 0);
}

// `n` records of the given names, one in ten short. With `calendar_faults`,
// some days and months the calendar has not, whose keys may still fall
// inside a period.
inline std::vector<tools::record_builder> adversarial_records(std::mt19937_64 &rng, int n,
                                                              std::span<const char *const> names,
                                                              bool calendar_faults) {
  using namespace format;
  std::vector<tools::record_builder> records;
  for (int i = 0; i < n; ++i) {
    const std::uint64_t pick = rng() % 100;
    if (pick < 10) {
      records.push_back(adversarial_short_record(rng, names, true));
      continue;
    }
    const auto year = static_cast<std::int64_t>(1998 + rng() % 3);
    const auto day = static_cast<std::int64_t>(1 + rng() % 28);
    const auto month = static_cast<std::int64_t>(1 + rng() % 12);
    tools::record_builder r = tools::full_record(month, day, year);
    if (calendar_faults) {
      if (rng() % 20 == 0) r.integer(f_run_day, static_cast<std::int64_t>(29 + rng() % 8));
      if (rng() % 30 == 0) r.integer(f_run_month, static_cast<std::int64_t>(rng() % 2 ? 0 : 13));
    }
    for (const full_field field :
         {f_account_no, f_logon_id, f_project_id, f_project_name, f_user_name})
      r.text(field, random_name(rng, names));
    set_random_outcome(rng, r);
    r.real(f_it_cpu_seconds, static_cast<double>(rng() % 100000) / 7.0);
    r.real(f_sp_cpu_seconds, static_cast<double>(rng() % 200000) / 3.0 - 100.0);
    r.real(f_vfru_used, static_cast<double>(rng() % 1000) / 8.0);
    r.integer(f_host_word, static_cast<std::int64_t>(rng() % 1000));
    for (std::size_t k = 0; k < 40; ++k)
      r.element(f_characteristics, k, static_cast<std::int64_t>(rng() % 600));
    for (std::size_t t = 0; t < 100; t += 1 + rng() % 20) {
      r.element(f_resource_usage, t, static_cast<std::int64_t>(rng() % 1100) - 50);
      r.element_real(f_resource_units, t, static_cast<double>(rng() % 1000) / 4.0 - 10.0);
    }
    if (pick < 14)
      r.resize(rng() % full_record_size);  // shorter than the layout
    else if (pick < 17)
      r.resize(full_record_size + rng() % 64);  // longer
    records.push_back(r);
  }
  return records;
}

}  // namespace zacc::test_support

#endif
