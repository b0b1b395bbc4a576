// The accounting files of a run open as one input on a kvdms unit, which
// reads them all alike: several files in order, "-" for standard input,
// gzip and zstd told by their first bytes. Both tools read accounting files
// through it, so that what one reads the other reads too.
#ifndef ZACC_TOOLS_COMMON_INPUT_ACCOUNTING_INPUT_H
#define ZACC_TOOLS_COMMON_INPUT_ACCOUNTING_INPUT_H

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_status.h"
#include "common/input/input_end.h"
#include "common/os.h"

namespace zacc::tools {

// The accounting files as messages name them, for a message about all of
// them.
std::string accounting_names(const std::vector<std::string> &paths);

// "bytes FIRST to LAST (N bytes): CAUSE", as the tools list a dropped
// stretch after its file's name.
std::string dropped_text(const dropped_stretch &d);

// "N bytes dropped in K stretches" of them all.
std::string dropped_summary(const std::vector<dropped_stretch> &dropped);

// Each of `paths` must be there and readable (else an input tool_error
// naming it), and none may be named twice, however spelled (a usage
// tool_error: its records would count twice). Returns the name and identity
// of each that has one (a pipe has none).
std::vector<std::pair<std::string, os::file_identity>> check_accounting_paths(
    const std::vector<std::string> &paths);

// The input error of a file that does not begin as an accounting file, for
// callers that tell it from the others (the Python package's exception).
class not_accounting_file : public tool_error {
 public:
  not_accounting_file(std::string path, const std::string &message)
      : tool_error(exit_status::input, message), path_(std::move(path)) {}
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

class accounting_input {
 public:
  // Opens `paths` read-only as one input on `unit`, in that order, and
  // checks that each begins as an accounting file; throws an input
  // tool_error naming the file that cannot be read or is no accounting
  // file. The unit's problems must be listened to (unit_problems.h).
  // With `past_damage` (--salvage), the unit reads past damage
  // (kvdms_read_past_damage) and close() keeps what it dropped.
  accounting_input(std::int32_t unit, const std::vector<std::string> &paths,
                   bool past_damage = false);
  ~accounting_input() { close(); }
  accounting_input(const accounting_input &) = delete;
  accounting_input &operator=(const accounting_input &) = delete;

  std::int32_t unit() const { return unit_; }
  const std::vector<std::string> &paths() const { return paths_; }
  // Closes the unit; false when its framing turned out damaged (kvdms has
  // told the listener where and why).
  bool close();
  // After a close that found damage: the file it was in, as messages name
  // it.
  const std::string &damaged_name() const { return damaged_name_; }
  // After such a close: the files after it, which were not read.
  const std::vector<std::string> &unread_names() const { return unread_names_; }
  bool reads_past_damage() const { return past_damage_; }
  // After a close: the stretches dropped past damage, in input order.
  const std::vector<dropped_stretch> &dropped() const { return dropped_; }
  // Before it: those dropped so far.
  std::vector<dropped_stretch> dropped_so_far() const;

 private:
  std::int32_t unit_;
  std::vector<std::string> paths_;
  bool open_ = false;
  bool past_damage_ = false;
  std::string damaged_name_;
  std::vector<std::string> unread_names_;
  std::vector<dropped_stretch> dropped_;
};

}  // namespace zacc::tools

#endif
