/*
 * Keeps one terminal line up to date from the library's progress calls. Each call stores the
 * state, but draws it only when the redraw interval has passed; the destructor draws a state left
 * undrawn and then erases the line. The observer is registered with `this`, which is why the
 * object can be neither copied nor left registered.
 */
#include "progress_line.h"

#include "zacc/kvdms.h"

namespace zacc::report_tool {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);

}  // namespace

progress_line::progress_line(std::FILE *out) : out_(out) {
  kvdms_set_progress_observer(&progress_line::observe, this);
}

progress_line::~progress_line() {
  // Comes first, so that the library holds no pointer to an object that is going away.
  kvdms_set_progress_observer(nullptr, nullptr);
  if (told_ && !drawn_latest_) draw();
  if (drawn_) {
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
  }
}

void progress_line::observe(void *self, std::int64_t position, std::int64_t count,
                            std::int64_t records) {
  static_cast<progress_line *>(self)->on_progress(position, count, records);
}

void progress_line::on_progress(std::int64_t position, std::int64_t count, std::int64_t records) {
  position_ = position;
  count_ = count;
  records_ = records;
  told_ = true;
  drawn_latest_ = false;
  const auto now = std::chrono::steady_clock::now();
  // next_draw_ starts at the clock's epoch, so the first state is drawn at once; a state told 40
  // ms after a drawing is only stored.
  if (now < next_draw_) return;
  next_draw_ = now + redraw_interval;
  draw();
}

void progress_line::draw() {
  // Pass 0 is the batch engine's one pass over the file for all identifiers.
  if (position_ == 0) {
    std::fprintf(
        out_, "\rzacc-report: collecting the records of %lld identifiers, %lld records read\033[K",
        static_cast<long long>(count_), static_cast<long long>(records_));
  } else {
    std::fprintf(out_, "\rzacc-report: identifier %lld of %lld, %lld records read\033[K",
                 static_cast<long long>(position_), static_cast<long long>(count_),
                 static_cast<long long>(records_));
  }
  std::fflush(out_);
  drawn_ = true;
  drawn_latest_ = true;
}

}  // namespace zacc::report_tool
