// Files that make the engine's passes differ if anything is off, for the
// tests of what is read back from a history.
#ifndef ZACC_TESTS_HISTORY_ADVERSARIAL_RECORDS_H
#define ZACC_TESTS_HISTORY_ADVERSARIAL_RECORDS_H

#include <random>
#include <vector>

#include "common/record_builder.h"
#include "common/sample_records.h"
#include "zacc/format/record_layout.h"

namespace zacc::history_test {

// Short records that take the fields of the record before them, records
// shorter and longer than the layout, dates the calendar has not, names that differ in their last
// characters, abnormal ends and every run class.
inline std::vector<zacc::tools::record_builder> adversarial_records(std::mt19937_64 &rng, int n) {
  using namespace zacc::format;
  const char *names[] = {"ACC1", "ACC2", "ACC3", "", "ACC1XY"};
  std::vector<zacc::tools::record_builder> records;
  const auto name = [&] { return names[rng() % 5]; };
  for (int i = 0; i < n; ++i) {
    const std::uint64_t pick = rng() % 100;
    if (pick < 10) {
      zacc::tools::record_builder s = zacc::tools::short_record(name(), "", "");
      if (rng() % 2) s.text(f_account_no, name());
      s.integer(f_run_month, 6).integer(f_run_day, 1).integer(f_run_year, 1999);
      if (rng() % 4 == 0) s.resize(rng() % 128);
      records.push_back(s);
      continue;
    }
    zacc::tools::record_builder r = zacc::tools::full_record(
        static_cast<std::int64_t>(1 + rng() % 12), static_cast<std::int64_t>(1 + rng() % 28),
        static_cast<std::int64_t>(1998 + rng() % 3));
    // Dates the calendar has not, whose keys may still fall inside a period.
    if (rng() % 20 == 0) r.integer(f_run_day, static_cast<std::int64_t>(29 + rng() % 8));
    if (rng() % 30 == 0) r.integer(f_run_month, static_cast<std::int64_t>(rng() % 2 ? 0 : 13));
    r.text(f_account_no, name()).text(f_logon_id, name()).text(f_project_id, name());
    r.text(f_project_name, name()).text(f_user_name, name());
    const std::int64_t types[] = {1, 1, 1, 10, 100, 1000, 10000, 100000, 1000000, 7};
    r.integer(f_run_type_code, types[rng() % 10])
        .integer(f_edit_flag, static_cast<std::int64_t>(rng() % 3));
    r.integer(f_it_ran, static_cast<std::int64_t>(rng() % 3))
        .integer(f_sp_ran, static_cast<std::int64_t>(rng() % 3));
    r.integer(f_it_return_code, rng() % 6 == 0 ? 32 : static_cast<std::int64_t>(rng() % 5));
    r.integer(f_sp_return_code, rng() % 6 == 0 ? 32 : 0);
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

}  // namespace zacc::history_test

#endif
