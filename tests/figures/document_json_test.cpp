// The two ways of writing the document, the tree that renderers take and
// the text written one identifier at a time, give the same JSON: the same
// members in the same order, integers as integers and reals as reals, null
// for a figure that is no finite number, texts escaped.
#include "document_json.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>

namespace zacc::testing {
namespace {

using report_tool::ordered_json;

report_tool::report_document sample_document() {
  report_tool::report_document doc;
  data::report_data &d = doc.data;
  d.site = "SITE \"Q\"";
  d.version = "1.0";
  d.platform = "LINUX64";
  d.id_kind = 4;
  d.name_words = 8;
  d.report_from = {3, 1, 2024};
  d.report_to = {3, 31, 2024};
  doc.id_kind_name = "project-name";
  doc.input = {report_tool::input_end::kind::damaged, 4416, "record length past end of file",
               "feb.acct"};
  for (int k = 0; k < 3; ++k) {
    data::identifier_data id;
    id.position = k + 1;
    id.name = k == 0 ? "ACME, \"NORTH\"" : k == 1 ? std::string("\xff\x01 BAD\\") : "";
    id.matrix.it_runs[0] = 12345678901 + k;
    id.matrix.resource_units_total = 1.0e300;
    id.matrix.sp_cpu_seconds_total = 0.1 + 0.2;
    id.run_log.vfru_total = -std::numeric_limits<double>::infinity();
    id.classes[4].sp.cpu_seconds_avg = std::numeric_limits<double>::quiet_NaN();
    id.classes[0].it.cpu_seconds_max = 100.0;  // a real that reads like an integer
    id.resources[6].units = 2.5f;
    id.characteristics[30].maximum = -7;
    data::month_figures m;
    m.year = 2024;
    m.month = 3;
    m.runs = 4;
    id.months.push_back(m);
    id.months.push_back(data::month_figures{});  // the runs of no calendar date
    id.first_run_date = {3, 5, 2024};
    d.identifiers.push_back(id);
  }
  d.totals.matrix_vfru_total = 5e-324;
  d.totals.identifier_count = 3;
  return doc;
}

TEST(DocumentJson, TheStreamedTextIsTheTree) {
  const report_tool::report_document doc = sample_document();
  std::ostringstream text;
  ASSERT_TRUE(report_tool::write_document_json(text, doc));
  const ordered_json tree = report_tool::document_json(doc);
  const ordered_json read = ordered_json::parse(text.str());
  EXPECT_EQ(read, tree);
  // Equal as values is not enough: the kinds of the numbers and the order of
  // the members must be the tree's too.
  EXPECT_EQ(read.dump(), tree.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
  const ordered_json &first = read["identifiers"][0];
  EXPECT_TRUE(first["matrix"]["it_runs"]["STD"].is_number_integer());
  EXPECT_TRUE(first["classes"][0]["it"]["cpu_seconds_max"].is_number_float());
  EXPECT_TRUE(first["run_log"]["vfru_total"].is_null());
  EXPECT_TRUE(first["classes"][4]["sp"]["cpu_seconds_avg"].is_null());
  EXPECT_EQ(first["name"], "ACME, \"NORTH\"");
  EXPECT_EQ(first["months"][1]["month"], nullptr);
  EXPECT_EQ(read["input"]["damage_offset"], 4416);
  EXPECT_EQ(read["input"]["file"], "feb.acct");
  EXPECT_EQ(read["totals"]["matrix"]["vfru_total"], 5e-324);
}

TEST(DocumentJson, OneIdentifierToALine) {
  const report_tool::report_document doc = sample_document();
  std::ostringstream text;
  ASSERT_TRUE(report_tool::write_document_json(text, doc));
  std::istringstream lines(text.str());
  std::vector<std::string> all;
  for (std::string line; std::getline(lines, line);) all.push_back(line);
  // The head, "identifiers":[, the identifiers, ], and the totals.
  ASSERT_EQ(all.size(), 4 + doc.data.identifiers.size());
  EXPECT_EQ(all[1], "\"identifiers\":[");
  for (std::size_t k = 0; k < doc.data.identifiers.size(); ++k) {
    std::string line = all[2 + k];
    if (line.ends_with(",")) line.pop_back();
    EXPECT_EQ(ordered_json::parse(line)["position"], k + 1);
  }
}

}  // namespace
}  // namespace zacc::testing
