#include "progress_line.h"

#include <charconv>

#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace {

// How the library's progress listing announces an identifier: the prefix,
// then its number in an I3 field.
constexpr std::string_view processing_prefix = "     PROCESSING ID NO ";
constexpr std::size_t processing_number_width = 3;

constexpr auto redraw_interval = std::chrono::milliseconds(100);
// Records between looks at the clock.
constexpr std::int64_t records_per_check = 1024;

}  // namespace

progress_line::progress_line(std::FILE *out, std::int32_t progress_unit, std::int64_t id_count)
    : out_(out), progress_unit_(progress_unit), id_count_(id_count) {
  kvdms_set_observer(&progress_line::observe, this);
}

progress_line::~progress_line() {
  kvdms_set_observer(nullptr, nullptr);
  if (drawn_) {
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
  }
}

void progress_line::observe(void *self, std::int32_t unit, const char *text, std::int64_t length) {
  auto *line = static_cast<progress_line *>(self);
  if (text == nullptr) {
    line->on_record(length);
  } else {
    line->on_line(unit, std::string_view(text, static_cast<std::size_t>(length)));
  }
}

void progress_line::on_line(std::int32_t unit, std::string_view text) {
  if (unit != progress_unit_) return;
  const bool processing = text.starts_with(processing_prefix);
  if (processing) {
    std::string_view field = text.substr(processing_prefix.size(), processing_number_width);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    std::int64_t n = 0;
    const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), n);
    if (ec == std::errc() && end == field.data() + field.size()) {
      id_number_ = n;
    } else if (!last_was_processing_) {
      ++id_number_;  // past 999 the field holds asterisks; a shared unit repeats the line
    }
    records_ = 0;
    draw_if_due();
  }
  last_was_processing_ = processing;
}

void progress_line::on_record(std::int64_t records) {
  records_ = records;
  if (records % records_per_check == 0) draw_if_due();
}

void progress_line::draw_if_due() {
  const auto now = std::chrono::steady_clock::now();
  if (now < next_draw_) return;
  next_draw_ = now + redraw_interval;
  draw();
}

void progress_line::draw() {
  std::fprintf(out_, "\rzacc-report: identifier %lld of %lld, %lld records read\033[K",
               static_cast<long long>(id_number_), static_cast<long long>(id_count_),
               static_cast<long long>(records_));
  std::fflush(out_);
  drawn_ = true;
}

}  // namespace zacc::report_tool
