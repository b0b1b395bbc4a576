// Statistics of the problem characteristics of counted SP runs: per slot the
// sum, count, minimum and maximum of the values inside their limits, and an
// integer average. One set per identifier, one over all identifiers.
#ifndef ZACC_STATS_CHARACTERISTIC_STATS_H
#define ZACC_STATS_CHARACTERISTIC_STATS_H

#include <array>
#include <cstdint>

namespace zacc::stats {

struct characteristic_stats {
  std::int64_t sum = 0, accepted = 0, minimum = 0, maximum = 0, average = 0;
};

inline constexpr int characteristic_slots = 40;     // elements of the record field
inline constexpr int named_characteristics = 31;    // slots 1..31 are screened and counted
inline constexpr int printed_characteristics = 32;  // slot 32 prints blank, with zeros
inline constexpr std::int64_t empty_characteristic_minimum = 99999999;

using characteristic_set = std::array<characteristic_stats, characteristic_slots + 1>;  // [1..40]

// Five text words (40 bytes, not terminated) naming slot k 1..40; blanks for
// 32..40 and for any k outside 1..40.
const char *characteristic_name_words(int k);
// Largest accepted value of characteristic k 1..31; 0 (nothing accepted)
// for any other k.
std::int64_t characteristic_limit(int k);

// Slots 1..31 to sum, accepted, maximum, average 0 and the empty minimum;
// every other slot all zeros.
void reset_grand_characteristics(characteristic_set &grand);
void begin_identifier_characteristics(characteristic_set &id);

// Screens the first 31 of the run's 40 values (element 1 first): a value v
// of characteristic k counts when 0 < v <= its limit.
void add_run_characteristics(characteristic_set &id, const std::int64_t *characteristics);

// Truncating averages; the two DRS characteristics divide by the identifier's
// counted DRS SP parts instead of their accepted count.
void finish_identifier_characteristics(characteristic_set &id, std::int64_t drs_sp_runs);

// Slots whose identifier sum is 0 are skipped, so an identifier without
// values never lowers a grand minimum.
void merge_identifier_characteristics(const characteristic_set &id, characteristic_set &grand);

void finish_grand_characteristics(characteristic_set &grand, std::int64_t grand_drs_sp_runs);

}  // namespace zacc::stats

#endif
