// Every case of the layout table, written by the engine, against the lines
// that gfortran writes for the same layout and values with a real FORMAT:
// the checked-in copy always, and a fresh run when gfortran was found at
// configure time.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "reports_layout/layout_cases.h"
#include "support/memory_host.h"

namespace zacc::testing {
namespace {

using expected_lines = std::map<std::string, std::vector<std::string>>;

// The gfortran output: "#case NAME" lines, each followed by the lines of
// that case.
expected_lines read_expected(const std::string &path) {
  std::ifstream in(path);
  EXPECT_TRUE(in) << "cannot read " << path;
  expected_lines out;
  std::vector<std::string> *current = nullptr;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("#case ", 0) == 0) {
      current = &out[line.substr(6)];
    } else if (current) {
      current->push_back(line);
    } else {
      ADD_FAILURE() << path << ": text before the first case marker: " << line;
    }
  }
  return out;
}

void expect_engine_matches(const expected_lines &expected, const std::string &source) {
  // One writer for all cases, as a report context keeps one: what a long
  // line leaves in the buffer must not show in a shorter one.
  reports::line_writer writer;
  std::set<std::string> seen;
  for (const layout_case &c : layout_cases()) {
    seen.insert(c.name);
    const auto found = expected.find(c.name);
    if (found == expected.end()) {
      ADD_FAILURE() << "case " << c.name << " is missing from " << source
                    << " (rebuild the target reports_layout_expected to refresh it)";
      continue;
    }
    memory_output out;
    writer.write(out, 6, c.layout, items_of(c));
    EXPECT_EQ(out.lines_of(6), found->second) << "case " << c.name << ": " << c.notation;
  }
  for (const auto &[name, lines] : expected)
    EXPECT_TRUE(seen.count(name)) << source << " has a case the table no longer has: " << name;
}

TEST(LayoutAgainstGfortran, MatchesCheckedInOutput) {
  const std::string path =
      std::string(ZACC_SOURCE_DIR) + "/tests/reports_layout/layout_expected.txt";
  expect_engine_matches(read_expected(path), path);
}

TEST(LayoutAgainstGfortran, MatchesFreshOutput) {
#ifdef ZACC_LAYOUT_GFORTRAN_OUTPUT
  expect_engine_matches(read_expected(ZACC_LAYOUT_GFORTRAN_OUTPUT), ZACC_LAYOUT_GFORTRAN_OUTPUT);
#else
  GTEST_SKIP() << "gfortran was not found when the build was configured";
#endif
}

}  // namespace
}  // namespace zacc::testing
