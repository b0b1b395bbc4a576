// Line layouts and the writer that fills them.
//
// A layout is written in the report notation (nX, "text", Iw, Fw.d, Aw, kAw,
// /, n(...)) and compiled when the program is built:
//
//   inline constexpr auto row = layout_of<R"(1X,8A4,2X,8(I4),F10.2)">();
//
// A malformed layout does not compile. One write formats an item list under
// one layout into one or more lines: "/" ends a line, the line in progress at
// the end of the layout is written too, blanks of nX appear only before
// characters of the same line, and output stops at the first value item
// that has no item left.
#ifndef ZACC_REPORTS_LAYOUT_H
#define ZACC_REPORTS_LAYOUT_H

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "reports/layout_compile.h"
#include "reports/layout_items.h"
#include "reports/layout_steps.h"
#include "reports/report_output.h"

namespace zacc::reports {

// A compiled layout: a few pointers into static data, cheap to copy. Its
// steps are kept for inspection; writing goes through its own writer.
class layout_view {
 public:
  using op = layout_detail::op;

  constexpr layout_view(const op *ops, std::uint32_t op_count, const char *pool,
                        const layout_detail::layout_shape &shape, layout_detail::write_fn writer,
                        layout_detail::gather_fn gatherer = nullptr)
      : ops_(ops),
        pool_(pool),
        writer_(writer),
        gatherer_(gatherer),
        op_count_(op_count),
        values_(shape.values),
        lines_(shape.lines),
        max_width_(shape.max_width),
        text_groups_(shape.text_groups) {}

  // Value items, kAw counting k: the most items a write may pass.
  constexpr std::size_t value_count() const { return values_; }
  // Lines written when every value item has its item.
  constexpr std::size_t line_count() const { return lines_; }
  // Columns of the longest such line.
  constexpr std::size_t max_line_width() const { return max_width_; }

  // kAw items; a layout of text alone (every value item an Aw) is also
  // written as a gather, one word pointer per kAw item (see text_only()).
  constexpr std::size_t text_groups() const { return text_groups_; }
  constexpr bool text_only() const { return gatherer_ != nullptr; }

  constexpr std::span<const op> ops() const { return {ops_, op_count_}; }
  constexpr const char *pool() const { return pool_; }
  constexpr layout_detail::write_fn writer() const { return writer_; }
  constexpr layout_detail::gather_fn gatherer() const { return gatherer_; }

 private:
  const op *ops_;
  const char *pool_;
  layout_detail::write_fn writer_;
  layout_detail::gather_fn gatherer_;
  std::uint32_t op_count_;
  std::uint32_t values_;
  std::uint32_t lines_;
  std::uint32_t max_width_;
  std::uint32_t text_groups_;
};

namespace layout_detail {

template <fixed_string S>
struct compiled {
  static constexpr layout_shape shape = measure(S.view());
  static_assert(layout_check<error_text(shape.error)>::ok);
  static constexpr auto data = build<shape.ops, shape.pool>(S.view());
};

}  // namespace layout_detail

template <fixed_string S>
constexpr layout_view layout_of() {
  using c = layout_detail::compiled<S>;
  layout_detail::gather_fn gatherer = nullptr;
  if constexpr (c::shape.text_only) gatherer = &layout_detail::write_gathered<c>;
  return layout_view(c::data.ops.data(), c::shape.ops, c::data.pool.data(), c::shape,
                     &layout_detail::write_compiled<c>, gatherer);
}

// Formats writes into one line buffer that is reused: after it has grown to
// the longest line once, a write allocates nothing.
class line_writer {
 public:
  // `items` may be shorter than the layout's value items (output stops at the
  // first item-less one), never longer; each item's kind must suit its
  // descriptor (Iw integer, Fw.d real, Aw text word or character). False
  // when a line of the write did not go out.
  bool write(report_output &out, std::int32_t unit, layout_view l, std::span<const item> items);
  bool write(report_output &out, std::int32_t unit, layout_view l, const item_list &items) {
    return write(out, unit, l, items.items());
  }
  bool write(report_output &out, std::int32_t unit, layout_view l) {
    return write(out, unit, l, std::span<const item>{});
  }
  // A layout of text alone (l.text_only()), its kAw items' words given as
  // one pointer each, in order: the same lines as write with an item per
  // word, copied piece by piece.
  bool write_text(report_output &out, std::int32_t unit, layout_view l,
                  std::span<const void *const> groups);
  // Numbers the last write printed as asterisks, too wide for their fields.
  std::uint32_t overflowed() const { return overflowed_; }

 private:
  std::string buffer_;
  std::uint32_t overflowed_ = 0;
};

}  // namespace zacc::reports

#endif
