// The report units whose collected lines are laid straight into their files
// by offset once the pass is over (section_laying.h): the diagnostic, detail
// and progress units that the output keeps and offers places for, each once,
// the summary unit never (the calling thread writes its matrix rows between
// the identifiers' sections).
#ifndef ZACC_ENGINE_LAID_UNITS_H
#define ZACC_ENGINE_LAID_UNITS_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "reports/report_context.h"
#include "reports/report_output.h"

namespace zacc::engine {

class laid_units {
 public:
  laid_units() = default;
  // Asks `out` once for each unit.
  laid_units(const reports::report_output &out, const reports::report_units &units) {
    for (const std::int32_t u : {units.diagnostic, units.detail, units.progress}) {
      if (u == units.summary || contains(u) || !out.keeps_lines(u) || !out.offers_places(u))
        continue;
      units_[count_++] = u;
    }
  }
  bool contains(std::int32_t unit) const {
    for (std::size_t k = 0; k < count_; ++k)
      if (units_[k] == unit) return true;
    return false;
  }
  std::span<const std::int32_t> units() const { return {units_.data(), count_}; }
  bool empty() const { return count_ == 0; }

 private:
  std::array<std::int32_t, 3> units_{};
  std::size_t count_ = 0;
};

}  // namespace zacc::engine

#endif
