/*
 * Splits a printed report into lines and checks the figures at known columns against JSON values.
 * A caller finds the line where a block of text starts with find_block or find_prefix, then hands
 * that index to check, which walks the layout's value fields and the expected values side by side.
 * Each cell is compared with the same value rendered by the layout engine, while too_wide judges
 * overflow independently through the C library. hour_clock and day_clock turn one seconds value
 * into the several expectations that such a row needs.
 */
#include "figures/text_report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "figures/layout_fields.h"
#include "reports/headers.h"
#include "reports/layout_number.h"

namespace zacc::testing {

namespace {

using reports::layout_detail::op_kind;

bool all_asterisks(std::string_view s) { return !s.empty() && s.find_first_not_of('*') == s.npos; }

// Whether the value needs more columns than `f` has, by the C library's
// formatting rather than the layout engine's.
bool too_wide(const layout_field &f, const nlohmann::json &v) {
  // The minus sign counts as a column: -123 needs 4, so it is too wide for a width of 3.
  if (f.kind == op_kind::integer) return std::to_string(v.get<std::int64_t>()).size() > f.width;
  char text[400];
  const double x = v.get<double>();
  const int n = std::snprintf(text, sizeof text, "%.*f", static_cast<int>(f.decimals), x);
  // snprintf returns the full length even if the buffer cuts the text short, so the size stays
  // right for very large values.
  std::size_t size = static_cast<std::size_t>(n);
  // A leading "0" goes when only that makes it fit, if there are decimals.
  const bool zero =
      std::string_view(text).starts_with("0.") || std::string_view(text).starts_with("-0.");
  // With two decimals 0.25 prints as "0.25", 4 characters, but counts as 3 because ".25" is
  // acceptable. With no decimals a lone "0" has to stay.
  if (zero && f.decimals > 0) --size;
  return size > f.width;
}

std::string rendered(const layout_field &f, const nlohmann::json &v) {
  std::string s(f.width + 16, ' ');
  if (f.kind == op_kind::integer) {
    reports::layout_detail::put_integer_general(s.data(), static_cast<std::uint32_t>(f.width),
                                                v.get<std::int64_t>());
  } else {
    reports::layout_detail::put_real_general(s.data(), static_cast<std::uint32_t>(f.width),
                                             static_cast<std::uint32_t>(f.decimals),
                                             v.get<double>());
  }
  return s.substr(0, f.width);
}

}  // namespace

text_report::text_report(std::string name, const std::string &text) : name_(std::move(name)) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    // A final newline adds no empty line, but blank lines inside the text are kept, so indexes
    // match the printed line numbers less one.
    lines_.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
}

std::size_t text_report::find_block(const std::vector<std::string> &block, std::size_t from) const {
  // Adding the block size to i, rather than subtracting it from the line count, avoids unsigned
  // wrap-around when the block is longer than the report.
  for (std::size_t i = from; i + block.size() <= lines_.size(); ++i) {
    bool all = true;
    for (std::size_t k = 0; k < block.size() && all; ++k) all = lines_[i + k] == block[k];
    if (all) return i;
  }
  return lines_.size();
}

std::size_t text_report::find_prefix(std::string_view prefix, std::size_t from) const {
  for (std::size_t i = from; i < lines_.size(); ++i)
    if (lines_[i].starts_with(prefix)) return i;
  return lines_.size();
}

void text_report::check(reports::layout_view l, std::size_t at, const std::vector<expected> &values,
                        const std::string &what) {
  const std::vector<layout_field> fields = value_fields(l);
  ASSERT_EQ(fields.size(), values.size()) << what << ": one figure per value item";
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (!values[k]) continue;
    const layout_field &f = fields[k];
    ASSERT_LT(at + f.line, lines_.size()) << name_ << ": " << what;
    std::string line = lines_[at + f.line];
    // A line may end before the field does; padding it keeps substr in range and makes the missing
    // columns compare as blanks.
    line.resize(std::max(line.size(), f.column + f.width), ' ');
    const std::string got = line.substr(f.column, f.width);
    const nlohmann::json &v = *values[k];
    const std::string where = name_ + " line " + std::to_string(at + f.line + 1) + ", " + what +
                              ", field " + std::to_string(k + 1) + " [" + got + "] JSON " +
                              v.dump();
    ++checked_;
    if (all_asterisks(got)) ++asterisks_;
    if (v.is_null()) {
      // Not a finite number: the layout's words for it, or asterisks.
      const auto first = got.find_first_not_of(' ');
      const std::string shown = first == std::string::npos ? "" : got.substr(first);
      EXPECT_TRUE(shown == "NaN" || shown == "Infinity" || shown == "-Infinity" || shown == "Inf" ||
                  shown == "-Inf" || all_asterisks(got))
          << where;
      continue;
    }
    ASSERT_TRUE(v.is_number()) << where;
    if (all_asterisks(got)) {
      EXPECT_TRUE(too_wide(f, v)) << where << ": asterisks for a figure that fits";
    }
    // Asterisks go through this comparison too, so the layout engine must also render the value as
    // asterisks.
    EXPECT_EQ(got, rendered(f, v)) << where;
  }
}

std::vector<expected> hour_clock(const nlohmann::json &seconds) {
  // Null seconds still yield three entries, all unchecked, so the later values keep their places
  // against the layout's fields.
  if (seconds.is_null()) return texts(3);
  const reports::hour_clock t = reports::to_hour_clock(seconds.get<double>());
  return {nlohmann::json(t.hours), nlohmann::json(t.minutes), nlohmann::json(t.seconds)};
}

std::vector<expected> day_clock(const nlohmann::json &seconds) {
  if (seconds.is_null()) return texts(4);
  const reports::day_clock t = reports::to_day_clock(seconds.get<double>());
  return {nlohmann::json(t.days), nlohmann::json(t.hours), nlohmann::json(t.minutes),
          nlohmann::json(t.seconds)};
}

}  // namespace zacc::testing
