// A report unit: a text file written line by line through a large buffer of
// its own (a line is one copy; the system is called when the buffer is
// full), every line ended by "\n" on every system. A failed write is remembered
// until the unit is closed, and its cause reported once (problems.h).
#ifndef ZACC_PLATFORM_KVDMS_REPORT_UNIT_H
#define ZACC_PLATFORM_KVDMS_REPORT_UNIT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace zacc::kvdms {

class report_unit {
 public:
  explicit report_unit(std::int32_t number) : number_(number) {}
  report_unit(const report_unit &) = delete;
  report_unit &operator=(const report_unit &) = delete;
  ~report_unit() { close(); }

  // Creates or truncates `path`; false when that fails.
  bool open(const char *path);
  // Writes to a duplicate of the host's open `file` (a descriptor, or a
  // HANDLE on Windows); `escape_controls` writes control bytes within lines
  // as \xNN. False when that fails.
  bool open_file(std::intptr_t file, const char *name, bool escape_controls);
  // Takes every line and keeps none.
  void open_discard() { discarding_ = true; }
  bool discards() const { return discarding_; }
  // False when the line could not be written (now or by an earlier flush).
  bool write_line(const char *text, std::int64_t length);
  // Whole lines, each followed by "\n": `length` bytes as they are.
  bool write_text(const char *text, std::int64_t length);
  // Lines written by offset (kvdms_take_place): what is buffered goes out,
  // and `file` and `offset` are where the next line goes. False for a unit
  // on anything but a regular file, one that escapes, discards or failed.
  bool take_place(std::intptr_t &file, std::int64_t &offset);
  // `length` bytes were written from the place taken (the unit goes on after
  // them), or failed with `error`. False when the unit has failed.
  bool placed(std::int64_t length, int error);
  // Whether the last line filled the buffer, which then went to the system:
  // a write that may have kept the process waiting (a full pipe, a slow
  // disk).
  bool went_out() const { return went_out_; }
  // Flushes and closes; false when any write on the unit failed.
  bool close();

  // Numbers of its lines printed as asterisks, as the library tells them.
  void add_overflow(std::int64_t fields) { overflow_ += fields; }
  std::int64_t overflow() const { return overflow_; }

 private:
  // Marks the unit failed and reports the cause, the first time.
  void fail(int err);
  void append(const char *text, std::size_t n);
  // `text` with its control bytes as \xNN, `keep` (a line end) aside.
  void append_escaped(const char *text, std::size_t n, int keep);
  // Sets the unit up on an open stream.
  void start(std::FILE *file);
  // The buffer to the system.
  void flush_buffer();

  std::int32_t number_;
  std::string path_;
  std::FILE *file_ = nullptr;
  std::unique_ptr<char[]> buffer_;
  std::size_t buffered_ = 0;  // bytes in the buffer
  bool went_out_ = false;
  bool failed_ = false;
  std::int64_t overflow_ = 0;
  bool discarding_ = false;
  bool escaping_ = false;
  bool placing_ = false;    // a place was taken and not yet given back
  std::int64_t place_ = 0;  // its offset
};

}  // namespace zacc::kvdms

#endif
