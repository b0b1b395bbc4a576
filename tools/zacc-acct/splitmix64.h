// A small pseudo-random generator whose output is the same on every
// platform and library, so that a seed always gives the same file.
#ifndef ZACC_ACCT_SPLITMIX64_H
#define ZACC_ACCT_SPLITMIX64_H

#include <cmath>
#include <cstdint>

namespace zacc::acct {

class splitmix64 {
 public:
  explicit splitmix64(std::uint64_t seed) : state_(seed) {}

  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Uniform in [0, 1), 53 bits.
  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
  // Uniform in [0, n); n > 0. The slight bias of the modulo does not matter
  // for synthetic data.
  std::uint64_t below(std::uint64_t n) { return next() % n; }
  std::int64_t between(std::int64_t lo, std::int64_t hi) {  // inclusive
    return lo + static_cast<std::int64_t>(below(static_cast<std::uint64_t>(hi - lo) + 1));
  }
  // True with probability per_10000 / 10000.
  bool chance(std::uint64_t per_10000) { return below(10000) < per_10000; }
  // Spread evenly on a log scale over [lo, hi); lo > 0.
  double log_uniform(double lo, double hi) { return lo * std::exp(uniform() * std::log(hi / lo)); }

 private:
  std::uint64_t state_;
};

}  // namespace zacc::acct

#endif
