// The one line zacc-report writes when the text reports printed figures as
// asterisks, too wide for their columns: how many, in which reports, and
// where to read them in full.
#ifndef ZACC_REPORT_OVERFLOW_NOTICE_H
#define ZACC_REPORT_OVERFLOW_NOTICE_H

#include <cstdint>
#include <string>
#include <vector>

namespace zacc::report_tool {

struct report_overflow {
  std::string reports;  // the report or reports sharing a file: "the summary report", "the progress
                        // and diagnostic reports"
  std::int64_t fields = 0;
};

// Empty when no figure was printed as asterisks.
std::string overflow_notice(const std::vector<report_overflow> &counts);

}  // namespace zacc::report_tool

#endif
