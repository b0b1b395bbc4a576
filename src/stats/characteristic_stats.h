// Statistics of the problem characteristics of counted SP runs: per slot the
// sum, count, minimum and maximum of the values inside their limits, and an
// integer average. One set per identifier, one over all identifiers.
#ifndef ZACC_STATS_CHARACTERISTIC_STATS_H
#define ZACC_STATS_CHARACTERISTIC_STATS_H

#include <array>
#include <cstddef>
#include <cstdint>

namespace zacc::stats {

struct characteristic_stats {
  std::int64_t sum = 0, accepted = 0, minimum = 0, maximum = 0, average = 0;
};

inline constexpr int characteristic_slots = 40;     // elements of the record field
inline constexpr int named_characteristics = 31;    // slots 1..31 are screened and counted
inline constexpr int printed_characteristics = 32;  // slot 32 prints blank, with zeros
inline constexpr std::int64_t empty_characteristic_minimum = 99999999;

// Five text words (40 bytes, not terminated) naming slot k 1..40; blanks for
// 32..40 and for any k outside 1..40.
const char *characteristic_name_words(int k);
// Largest accepted value of characteristic k 1..31; 0 (nothing accepted)
// for any other k.
std::int64_t characteristic_limit(int k);

// The characteristics of an identifier, or of all identifiers of a call.
// Default-constructed = the cleared state: slots 1..31 with sum, accepted,
// maximum and average 0 and the empty minimum; every other slot all zeros.
class characteristic_set {
 public:
  using slots = std::array<characteristic_stats, characteristic_slots + 1>;  // [1..40]

  // Slot k 1..40 (0 is unused).
  const characteristic_stats &operator[](std::size_t k) const { return slots_[k]; }

  // Screens the first 31 of the run's 40 values (element 1 first): a value
  // v of characteristic k counts when 0 < v <= its limit.
  void add(const std::int64_t *characteristics);

  // Truncating averages; the two DRS characteristics divide by the counted
  // DRS SP parts instead of their accepted count. A minimum that never saw
  // a value becomes 0, as it prints.
  void finish(std::int64_t drs_sp_runs);

  // Takes a finished identifier in. Slots whose identifier sum is 0 are
  // skipped, so an identifier without values never lowers a minimum.
  void merge(const characteristic_set &id);

 private:
  static constexpr slots cleared() {
    slots s{};
    for (std::size_t k = 1; k <= named_characteristics; ++k)
      s[k].minimum = empty_characteristic_minimum;
    return s;
  }

  slots slots_ = cleared();
};

}  // namespace zacc::stats

#endif
