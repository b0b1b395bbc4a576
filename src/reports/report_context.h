// What every report writer needs: the output, the report units, the header
// values of the call, and one reused line writer.
#ifndef ZACC_REPORTS_REPORT_CONTEXT_H
#define ZACC_REPORTS_REPORT_CONTEXT_H

#include <array>
#include <cstdint>
#include <span>

#include "reports/layout.h"
#include "reports/report_output.h"

namespace zacc::reports {

using date_triple = std::array<std::int64_t, 3>;  // month, day, year

struct report_units {
  std::int32_t accounting = 0;
  std::int32_t diagnostic = 0;
  std::int32_t summary = 0;
  std::int32_t detail = 0;
  std::int32_t progress = 0;
  std::int64_t page_length = 0;
};

// Header words of the host's installation record and the dates of the call,
// read once at the start of a call.
struct header_values {
  std::array<std::int64_t, 4> site_id_words{};
  std::array<std::int64_t, 2> version_words{};
  std::array<std::int64_t, 2> platform_words{};
  date_triple report_from{};
  date_triple report_to{};
  date_triple file_first{};
  date_triple file_last{};
};

// The report units whose lines an output discards, as it answered once.
class discarded_units {
 public:
  discarded_units(const report_output &out, const report_units &units) {
    for (const std::int32_t u : {units.diagnostic, units.summary, units.detail, units.progress})
      if (!out.keeps_lines(u)) units_[count_++] = u;
  }
  bool contains(std::int32_t unit) const {
    for (std::size_t i = 0; i < count_; ++i)
      if (units_[i] == unit) return true;
    return false;
  }

 private:
  std::array<std::int32_t, 4> units_{};
  std::size_t count_ = 0;
};

class report_context {
 public:
  report_context(report_output &out, const report_units &units, const header_values &header)
      : out_(out), units_(units), header_(header), discarded_(out, units) {}

  const report_units &units() const { return units_; }
  const header_values &header() const { return header_; }
  char carriage_control() const { return out_.carriage_control(); }

  // After a line that did not go out, nothing more is written (or formatted);
  // lines for a unit that discards them are not formatted at all.
  void write(std::int32_t unit, layout_view layout, const item_list &items) {
    if (failed_ || discards(unit)) return;
    if (!writer_.write(out_, unit, layout, items)) failed_ = true;
    if (writer_.overflowed() != 0) [[unlikely]]
      out_.note_overflow(unit, writer_.overflowed());
  }
  void write(std::int32_t unit, layout_view layout) {
    if (!failed_ && !discards(unit) && !writer_.write(out_, unit, layout)) failed_ = true;
  }
  // A layout of text alone, from one word pointer per kAw item.
  void write_text(std::int32_t unit, layout_view layout, std::span<const void *const> groups) {
    if (!failed_ && !discards(unit) && !writer_.write_text(out_, unit, layout, groups))
      failed_ = true;
  }
  bool discards(std::int32_t unit) const { return discarded_.contains(unit); }
  // A line did not go out: the reports are incomplete.
  bool failed() const { return failed_; }
  // Lines formatted elsewhere go out through output(); fail() when one did
  // not.
  report_output &output() { return out_; }
  void fail() { failed_ = true; }

 private:
  report_output &out_;
  report_units units_;
  header_values header_;
  line_writer writer_;
  bool failed_ = false;
  discarded_units discarded_;
};

}  // namespace zacc::reports

#endif
