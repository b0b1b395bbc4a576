#include "reports/layout.h"

namespace zacc::reports {

bool line_writer::write(report_output &out, std::int32_t unit, layout_view l,
                        std::span<const item> items) {
  assert(items.size() <= l.value_count() && "more items than the layout has value items");
  const std::size_t room = l.max_line_width() + layout_detail::line_slack;
  if (buffer_.size() < room) buffer_.resize(room);
  layout_detail::write_state s{out,  unit,         buffer_.data(),
                               room, items.data(), items.data() + items.size()};
  l.writer()(s);
  overflowed_ = s.overflowed;
  return s.written;
}

bool line_writer::write_text(report_output &out, std::int32_t unit, layout_view l,
                             std::span<const void *const> groups) {
  assert(l.text_only() && groups.size() == l.text_groups() &&
         "a gather takes a layout of text alone and a pointer per kAw item");
  const std::size_t room = l.max_line_width() + layout_detail::line_slack;
  if (buffer_.size() < room) buffer_.resize(room);
  layout_detail::write_state s{out, unit, buffer_.data(), room, nullptr, nullptr};
  l.gatherer()(s, groups.data());
  overflowed_ = 0;
  return s.written;
}

}  // namespace zacc::reports
