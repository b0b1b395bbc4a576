// The accounting files of a run: looked at before anything is opened, then
// open as one input on their unit for the length of the run.
#ifndef ZACC_REPORT_ACCOUNTING_UNIT_H
#define ZACC_REPORT_ACCOUNTING_UNIT_H

#include <cstdint>
#include <string>
#include <vector>

#include "common/os.h"
#include "settings.h"

namespace zacc::report_tool {

// Each accounting file of `s` must be there and readable (else an input
// tool_error naming it); none may be named twice, however spelled, nor be
// an output of `s` (usage tool_errors). Returns an identity for output_set
// to refuse as an output: the first file's that has one.
tools::os::file_identity check_accounting_files(const settings &s);

// The accounting files as messages name them, for a message about all of
// them.
std::string accounting_names(const std::vector<std::string> &paths);

class accounting_unit {
 public:
  // Opens `paths` read-only as one input, in that order, and checks that
  // each begins as an accounting file; throws an input tool_error naming
  // the file that cannot be read or is no accounting file.
  accounting_unit(std::int32_t unit, const std::vector<std::string> &paths);
  ~accounting_unit() { close(); }
  accounting_unit(const accounting_unit &) = delete;
  accounting_unit &operator=(const accounting_unit &) = delete;

  std::int32_t unit() const { return unit_; }
  // Closes the unit; false when its framing turned out damaged (the host
  // has said where and why on standard error).
  bool close();
  // After a close that found damage: the file it was in, as messages name
  // it.
  const std::string &damaged_name() const { return damaged_name_; }

 private:
  std::int32_t unit_;
  std::vector<std::string> paths_;
  bool open_ = false;
  std::string damaged_name_;
};

}  // namespace zacc::report_tool

#endif
