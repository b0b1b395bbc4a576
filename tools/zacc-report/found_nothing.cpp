#include "found_nothing.h"

#include <cstdio>

#include "exit_status.h"

namespace zacc::report_tool {

namespace {

std::string iso(const date &d) {
  char text[32];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(d.year),
                static_cast<long long>(d.month), static_cast<long long>(d.day));
  return text;
}

std::string period_text(const date_pair &p) { return iso(p.first) + " to " + iso(p.second); }

}  // namespace

void refuse_reversed_period(const settings &s, const date_pair &period) {
  const period_ends &ends = s.report_period;
  if (ends.from.has_value() == ends.to.has_value()) return;  // none, or both checked before
  if (date_key(period.first) == 0 || date_key(period.first) <= date_key(period.second)) return;
  const std::string end = s.file_period ? "--file-period" : "the accounting file";
  if (ends.from)
    usage_error("--from " + iso(*ends.from) + " is after the last date of " + end + ", " +
                iso(period.second) + ", where the report period ends without --to");
  usage_error("--to " + iso(*ends.to) + " is before the first date of " + end + ", " +
              iso(period.first) + ", where the report period begins without --from");
}

std::string nothing_found_warning(const settings &s, const std::optional<date_pair> &file_period,
                                  bool runs_in_period) {
  const date_pair period = call_period(s.report_period, file_period);
  const bool tested = date_key(period.first) != 0 || date_key(period.second) != 0;
  const std::string reported = tested ? "the report period " + period_text(period) : "";
  if (!file_period)
    return "the accounting file holds no run" + (tested ? " (" + reported + ")" : std::string()) +
           ": the reports are empty";
  if (tested && (date_key(period.second) < date_key(file_period->first) ||
                 date_key(period.first) > date_key(file_period->second)))
    return reported + " lies outside the accounting file's period, " + period_text(*file_period) +
           ": the reports are empty";
  if (!runs_in_period)
    return "no run in " + reported + " (the accounting file covers " + period_text(*file_period) +
           "): the reports are empty";
  return {};
}

}  // namespace zacc::report_tool
