// What the one pass asks of each record, whichever way it walks the file:
// whether the record is inside the period, whether it is kept (the project
// rule, the filters) and the key of the group it goes to; and the rows the
// groups make at the end.
#ifndef ZACC_USAGE_PASS_RULES_H
#define ZACC_USAGE_PASS_RULES_H

#include <algorithm>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "accounting/record_buffer.h"
#include "accounting/record_match.h"
#include "accounting/scan.h"
#include "usage/group_state.h"
#include "zacc/usage/usage.h"

namespace zacc::usage {

class pass_rules {
 public:
  // Throws std::invalid_argument for a request that is not one.
  explicit pass_rules(const request &asked);

  const request &asked() const { return asked_; }
  // The text words compared of each kind of a key (0 past the kinds).
  const std::array<std::int64_t, max_group_kinds> &widths() const { return widths_; }
  // The identifier's pass's request that the pass's steps take: every
  // record matches (no words compared), and no run needs its problem
  // characteristics.
  accounting::scan_request scan_asked() const {
    accounting::scan_request s{asked_.kinds[0], 0, asked_.lower_key, asked_.upper_key};
    s.characteristics = false;
    return s;
  }
  // Asks for the bytes of the fields the pass reads of a full record at
  // `record` to be brought into the cache. They lie in a few stretches
  // (identifiers, date and kind, the run's steps, the VFRU used, the
  // resources): the rest of the record is never read.
  void prefetch_read_fields(const unsigned char *record) const {
#if defined(__GNUC__)
    for (std::size_t k = 0; k < prefetch_count_; ++k) __builtin_prefetch(record + prefetch_at_[k]);
#else
    (void)record;
#endif
  }
  bool inside(const accounting::record_buffer &buffer) const {
    return accounting::inside_period(accounting::record_date_key(buffer), asked_.lower_key,
                                     asked_.upper_key);
  }
  // The key of the record in `buffer`, the `window_count`th of the period;
  // false when the record is not kept.
  bool key_of(const accounting::record_buffer &buffer, std::int64_t window_count,
              group_key &key) const {
    bool kept = true;
    for (std::size_t i = 0; i < asked_.kinds.size(); ++i) {
      const std::int64_t kind = asked_.kinds[i];
      key.names[i] = accounting::comparison_name(buffer, kind, widths_[i]);
      if (accounting::dropped_by_project_rule(kind, window_count, key.names[i])) kept = false;
    }
    for (const compiled_filter &f : filters_) {
      const name_words_t n = accounting::comparison_name(buffer, f.kind, f.width);
      if (std::find(f.names.begin(), f.names.end(), n) == f.names.end()) kept = false;
    }
    if (!kept) return false;
    key.when = period_of(asked_.per, buffer.integer(format::f_run_month),
                         buffer.integer(format::f_run_day), buffer.integer(format::f_run_year))
                   .key;
    return true;
  }

 private:
  struct compiled_filter {
    std::int64_t kind;
    std::int64_t width;
    std::vector<name_words_t> names;
  };
  const request &asked_;
  std::array<std::int64_t, max_group_kinds> widths_{};
  // Offsets in a full record, one in each 64 bytes of the fields read.
  std::array<std::uint16_t, format::full_record_size / 64 + format::full_field_count>
      prefetch_at_{};
  std::size_t prefetch_count_ = 0;
  std::vector<compiled_filter> filters_;
};

// The groups' figures at the end of the pass.
figures finished(group_state &g);

// The rows of the groups of a pass: those that a full record names (see
// result), sorted.
std::vector<group> rows_of(std::vector<group_state *> groups, const request &asked);

}  // namespace zacc::usage

#endif
