// A text report as lines, read at the columns of the layouts that wrote
// them: each figure printed is checked against the JSON document's figure,
// rendered as the layout renders it; a figure printed as asterisks must be
// one that does not fit its column.
#ifndef ZACC_TESTS_FIGURES_TEXT_REPORT_H
#define ZACC_TESTS_FIGURES_TEXT_REPORT_H

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "reports/layout.h"

namespace zacc::testing {

// The figure of one value field, or nothing for a text field.
using expected = std::optional<nlohmann::json>;

class text_report {
 public:
  text_report(std::string name, const std::string &text);

  std::size_t size() const { return lines_.size(); }
  const std::string &line(std::size_t i) const { return lines_[i]; }
  const std::string &name() const { return name_; }

  // The first line at or after `from` where the lines of `block` start;
  // size() when there is none.
  std::size_t find_block(const std::vector<std::string> &block, std::size_t from) const;
  // The first line at or after `from` that starts with `prefix`, or size().
  std::size_t find_prefix(std::string_view prefix, std::size_t from) const;

  // Checks the value fields of a write of `l` whose first line is `at`
  // against `values`, one for each value item in order.
  void check(reports::layout_view l, std::size_t at, const std::vector<expected> &values,
             const std::string &what);

  std::int64_t asterisks() const { return asterisks_; }
  std::int64_t checked() const { return checked_; }

 private:
  std::string name_;
  std::vector<std::string> lines_;
  std::int64_t asterisks_ = 0;
  std::int64_t checked_ = 0;
};

// The expectations of a text field (nothing to check), of a count, and of
// the hours, minutes and seconds of CPU seconds as the class tables print
// them.
inline std::vector<expected> texts(std::size_t n) { return std::vector<expected>(n); }
std::vector<expected> hour_clock(const nlohmann::json &seconds);
std::vector<expected> day_clock(const nlohmann::json &seconds);

}  // namespace zacc::testing

#endif
