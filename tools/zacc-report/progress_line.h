// The live status line on a terminal: which identifier the library is on,
// of how many, and how many records its pass has handled, as the library
// tells them through the kvdms progress observer.
#ifndef ZACC_REPORT_PROGRESS_LINE_H
#define ZACC_REPORT_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace zacc::report_tool {

class progress_line {
 public:
  // Observes from construction to destruction, which draws the last state
  // told (so that the line ends where the call did, whatever the redraw
  // interval left out) and then clears the line.
  explicit progress_line(std::FILE *out);
  ~progress_line();
  progress_line(const progress_line &) = delete;
  progress_line &operator=(const progress_line &) = delete;

 private:
  static void observe(void *self, std::int64_t position, std::int64_t count, std::int64_t records);
  void on_progress(std::int64_t position, std::int64_t count, std::int64_t records);
  void draw();

  std::FILE *out_;
  std::int64_t position_ = 0;
  std::int64_t count_ = 0;
  std::int64_t records_ = 0;
  bool told_ = false;          // a state has been told
  bool drawn_latest_ = false;  // the line shows the latest state told
  bool drawn_ = false;
  std::chrono::steady_clock::time_point next_draw_{};
};

}  // namespace zacc::report_tool

#endif
