/*
 * Turns the prepared library call into indented JSON without running it: nothing here calls
 * perform or writes a file. Text words go through text_of_words to become readable names, dates
 * become month, day, year triples, and the output units are listed with the reports that share
 * each one.
 */
#include "dry_run.h"

#include <nlohmann/json.hpp>

namespace zacc::report_tool {

namespace {

nlohmann::json triple(const date &d) { return nlohmann::json::array({d.month, d.day, d.year}); }

}  // namespace

std::string describe_call(const library_call &call, const output_set *outputs,
                          const std::vector<std::string> &figures) {
  nlohmann::json ids = nlohmann::json::array();
  // Row r of id_names is taken directly, which agrees with id_order because set_identifiers
  // numbers the rows 1, 2, 3 in sequence. An empty id_order gives an empty list, while id_count
  // still tells the number of rows.
  for (std::size_t r = 0; r < call.id_order.size(); ++r)
    ids.push_back(text_of_words(&call.id_names[r * row_words], row_words));
  nlohmann::json units = nlohmann::json::array();
  static const std::vector<output_unit> none;  // a run without text reports
  // A null outputs gives an empty "outputs" array, so the key is present in every dump.
  for (const output_unit &u : outputs ? outputs->units() : none) {
    nlohmann::json reports = nlohmann::json::array();
    for (std::size_t r : u.reports) reports.push_back(report_kinds[r].name);
    units.push_back({{"unit", u.unit}, {"path", u.name}, {"reports", reports}});
  }
  const nlohmann::json j{
      {"id_kind", call.id_kind},
      {"name_words", call.name_words},
      {"id_count", call.id_count()},
      {"ids", ids},
      {"id_order", call.id_order},
      {"id_selected", call.id_selected},
      {"file_first", triple(call.file_first)},
      {"file_last", triple(call.file_last)},
      {"report_from", triple(call.report_from)},
      {"report_to", triple(call.report_to)},
      {"acrcom", call.acrcom},
      {"platform", text_of_words(&call.header_words[tinfo_platform], 2)},
      {"version", text_of_words(&call.header_words[tinfo_version], 2)},
      {"site", text_of_words(&call.header_words[tinfo_site], 4)},
      {"outputs", units},
      {"figure_outputs", figures},
  };
  return j.dump(2);
}

}  // namespace zacc::report_tool
