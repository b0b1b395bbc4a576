// The records of the history tests' files: the engine's adversarial records
// of the shared test support, with names that differ in their last
// characters and dates the calendar has not.
#ifndef ZACC_TESTS_HISTORY_ADVERSARIAL_RECORDS_H
#define ZACC_TESTS_HISTORY_ADVERSARIAL_RECORDS_H

#include <random>
#include <vector>

#include "support/adversarial_records.h"

namespace zacc::history_test {

inline std::vector<zacc::tools::record_builder> adversarial_records(std::mt19937_64 &rng, int n) {
  static const char *const names[] = {"ACC1", "ACC2", "ACC3", "", "ACC1XY"};
  return zacc::test_support::adversarial_records(rng, n, names, true);
}

}  // namespace zacc::history_test

#endif
