// The accounting file open on its unit for the length of a run.
#ifndef ZACC_REPORT_ACCOUNTING_UNIT_H
#define ZACC_REPORT_ACCOUNTING_UNIT_H

#include <cstdint>
#include <string>

namespace zacc::report_tool {

class accounting_unit {
 public:
  // Opens `path` read-only; throws an accounting tool_error.
  accounting_unit(std::int32_t unit, const std::string &path);
  ~accounting_unit() { close(); }
  accounting_unit(const accounting_unit &) = delete;
  accounting_unit &operator=(const accounting_unit &) = delete;

  std::int32_t unit() const { return unit_; }
  // Closes the unit; false when its framing turned out damaged (the host
  // has said where and why on standard error).
  bool close();

 private:
  std::int32_t unit_;
  bool open_ = false;
};

}  // namespace zacc::report_tool

#endif
