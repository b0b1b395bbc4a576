// A run's resource units summed as a resource set sums them (its 100
// amounts in type order, stats::run_units_total), bit for bit, without
// waiting on 100 additions one after another.
//
// When no partial sum can round, every order of the additions gives the
// same bits: each amount is a multiple of the smallest one's unit in the
// last place, and so is every partial sum; while the sum of the magnitudes
// stays below 2^53 of those units, every partial sum is a double exactly.
// That holds when the largest magnitude is at most 2^22 times the smallest
// nonzero one's binade (100 amounts add at most 2^7 to the largest), as the
// resource units of a run mostly are. Otherwise, or with an infinity or a
// NaN among them, the sum is left to the order of types.
#ifndef ZACC_USAGE_UNITS_SUM_H
#define ZACC_USAGE_UNITS_SUM_H

namespace zacc::usage {

// The sum of units[0..99] in type order, into `sum`, when it is shown
// exact as above; false (and `sum` untouched) when it is not, or when the
// processor lacks the instructions that make this quicker.
bool exact_units_total(const float *units, double &sum);

}  // namespace zacc::usage

#endif
