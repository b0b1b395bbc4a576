#include "usage/units_sum.h"

#include <cstdint>

#include "stats/resource_stats.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#define ZACC_UNITS_SUM_AVX2 1
#endif

namespace zacc::usage {

namespace {

static_assert(stats::resource_type_count == 100);

// The exponent field of a float's bits without the sign.
constexpr std::uint32_t exponent_of(std::uint32_t magnitude_bits) { return magnitude_bits >> 23; }
// Of the binades between the largest magnitude and the smallest nonzero
// one's unit in the last place, the most that keeps every partial sum
// exact (see units_sum.h).
constexpr std::uint32_t widest_spread = 22;
constexpr std::uint32_t infinite_exponent = 255;

#ifdef ZACC_UNITS_SUM_AVX2
__attribute__((target("avx2"))) bool exact_total_avx2(const float *units, double &sum) {
  const __m256i magnitude = _mm256_set1_epi32(0x7fffffff);
  const __m256i zero = _mm256_setzero_si256();
  __m256i largest = zero;
  __m256i smallest = _mm256_set1_epi32(-1);  // of the nonzero magnitudes
  __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd();
  // The last four with four zeros, which change no sum and no extreme.
  alignas(32) float last[8] = {units[96], units[97], units[98], units[99], 0.0f, 0.0f, 0.0f, 0.0f};
  for (int block = 0; block < 13; ++block) {
    const __m256 v = block < 12 ? _mm256_loadu_ps(units + 8 * block) : _mm256_load_ps(last);
    const __m256i bits = _mm256_and_si256(_mm256_castps_si256(v), magnitude);
    largest = _mm256_max_epu32(largest, bits);
    // A zero counts as the largest magnitude there is for the smallest.
    smallest = _mm256_min_epu32(smallest, _mm256_or_si256(bits, _mm256_cmpeq_epi32(bits, zero)));
    s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm256_castps256_ps128(v)));
    s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(_mm256_extractf128_ps(v, 1)));
  }

  alignas(32) std::uint32_t hi[8], lo[8];
  _mm256_store_si256(reinterpret_cast<__m256i *>(hi), largest);
  _mm256_store_si256(reinterpret_cast<__m256i *>(lo), smallest);
  std::uint32_t h = 0, l = UINT32_MAX;
  for (int k = 0; k < 8; ++k) {
    h = hi[k] > h ? hi[k] : h;
    l = lo[k] < l ? lo[k] : l;
  }
  if (exponent_of(h) >= infinite_exponent) return false;
  if (l != UINT32_MAX) {
    std::uint32_t low = exponent_of(l);
    if (low == 0) low = 1;  // subnormals: the unit of the smallest normal binade
    if (exponent_of(h) - low > widest_spread) return false;
  }
  alignas(32) double parts[4];
  _mm256_store_pd(parts, _mm256_add_pd(s0, s1));
  sum = (parts[0] + parts[1]) + (parts[2] + parts[3]);
  return true;
}

bool have_avx2() {
  static const bool have = __builtin_cpu_supports("avx2");
  return have;
}
#endif

}  // namespace

bool exact_units_total(const float *units, double &sum) {
#ifdef ZACC_UNITS_SUM_AVX2
  if (have_avx2()) return exact_total_avx2(units, sum);
#endif
  (void)units;
  (void)sum;
  return false;
}

}  // namespace zacc::usage
