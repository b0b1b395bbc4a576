/*
 * Adds up the asterisk counts and words them as one line, leaving out reports with none.
 */
#include "overflow_notice.h"

namespace zacc::report_tool {

namespace {

std::string figures(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " figure" : " figures");
}

}  // namespace

std::string overflow_notice(const std::vector<report_overflow> &counts) {
  std::int64_t total = 0;
  std::string where;
  for (const report_overflow &c : counts) {
    if (c.fields == 0) continue;
    total += c.fields;
    where += (where.empty() ? "" : ", ") + std::to_string(c.fields) + " in " + c.reports;
  }
  if (total == 0) return {};
  // Counts of 3 and 1 give "4 figures too wide for their columns", with "3 in" and "1 in" their
  // reports in the brackets.
  return figures(total) + " too wide for " + (total == 1 ? "its column" : "their columns") +
         " printed as asterisks (" + where + "); --json, --csv or --html give every figure in full";
}

}  // namespace zacc::report_tool
