// The live status line on a terminal: which identifier the library is on
// and how many records it has read of the current pass. It listens to the
// host's record input/output through the kvdms observer.
#ifndef ZACC_REPORT_PROGRESS_LINE_H
#define ZACC_REPORT_PROGRESS_LINE_H

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace zacc::report_tool {

class progress_line {
 public:
  // Observes from construction to destruction, which clears the line.
  progress_line(std::FILE *out, std::int32_t progress_unit, std::int64_t id_count);
  ~progress_line();
  progress_line(const progress_line &) = delete;
  progress_line &operator=(const progress_line &) = delete;

 private:
  static void observe(void *self, std::int32_t unit, const char *text, std::int64_t length);
  void on_line(std::int32_t unit, std::string_view text);
  void on_record(std::int64_t records);
  void draw();
  void draw_if_due();

  std::FILE *out_;
  std::int32_t progress_unit_;
  std::int64_t id_count_;
  std::int64_t id_number_ = 0;
  std::int64_t records_ = 0;
  bool last_was_processing_ = false;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point next_draw_{};
};

}  // namespace zacc::report_tool

#endif
