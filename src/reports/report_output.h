// The one way reports reach the host: whole lines written to numbered report
// units, plus the carriage-control character that opens a page. The
// boundary provides it over the host's units; tests provide it in memory.
#ifndef ZACC_REPORTS_REPORT_OUTPUT_H
#define ZACC_REPORTS_REPORT_OUTPUT_H

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zacc::reports {

class report_output {
 public:
  virtual ~report_output() = default;
  // Appends one line (no newline) to `unit`. False when the line did not go
  // out (the unit is not open for reports, or a write on it failed): the
  // call's reports are then incomplete and the call stops writing them.
  virtual bool write_line(std::int32_t unit, std::string_view line) = 0;
  // Appends the lines laid end to end in `text`, each followed by "\n" and
  // holding none of its own: the same as write_line for each in turn, false
  // at the first that did not go out (none after it is tried).
  virtual bool write_lines(std::int32_t unit, std::string_view text) {
    while (!text.empty()) {
      const std::size_t end = text.find('\n');
      if (!write_line(unit, text.substr(0, end))) return false;
      text.remove_prefix(end + 1);
    }
    return true;
  }
  // An output that keeps lines in memory of its own may have them formatted
  // there: room for a line of up to `width` bytes on `unit` (a "\n" after it
  // included), which take_line then takes; null when lines go through
  // write_line alone.
  virtual char *line_room(std::int32_t /*unit*/, std::size_t /*width*/) { return nullptr; }
  // The line of `length` bytes formatted at the last line_room for `unit`.
  // `may_hold_newline` is false when the line holds no "\n" of its own for
  // certain. False when the line did not go out, as for write_line.
  virtual bool take_line(std::int32_t /*unit*/, std::size_t /*length*/, bool /*may_hold_newline*/) {
    return false;
  }
  // The carriage-control character as the host holds it now.
  virtual char carriage_control() const = 0;
  // `fields` numbers of a line on `unit` were too wide for their columns and
  // printed as asterisks.
  virtual void note_overflow(std::int32_t unit, std::int64_t fields) {
    static_cast<void>(unit);
    static_cast<void>(fields);
  }
  // Where lines of `unit` go to a regular file of the output's own, that file
  // and the place of its next line: collected lines may then be written at
  // their places in it, by offset, by whoever holds them (on other threads
  // too), instead of line by line. Asked once per unit at the start of a call.
  virtual bool offers_places(std::int32_t /*unit*/) const { return false; }
  // The unit's lines so far are in the file; its descriptor and the offset
  // its next line goes to. False when that cannot be had (nothing is then
  // written by offset).
  virtual bool take_place(std::int32_t /*unit*/, std::intptr_t & /*file*/,
                          std::int64_t & /*offset*/) {
    return false;
  }
  // `length` bytes were written from the offset take_place gave, or the
  // writing failed with the system's `error`: the unit goes on after them,
  // or is failed for good. False when the unit has failed.
  virtual bool placed(std::int32_t /*unit*/, std::int64_t /*length*/, int /*error*/) {
    return false;
  }
  // Whether lines written to `unit` are kept; false for a unit the host
  // opened to discard them (a report nobody asked for), whose lines are then
  // not even formatted. Asked once per unit at the start of a call.
  virtual bool keeps_lines(std::int32_t /*unit*/) const { return true; }
};

}  // namespace zacc::reports

#endif
