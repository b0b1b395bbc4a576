/*
 * Gives each test a scratch directory of its own, runs the tools there as child processes, and
 * reads back what they wrote. Both tool calls go through run, which sends the child's output to
 * files in that directory and returns their contents with the exit status. A small CSV parser
 * serves the tests that read tables.
 */
#include "figures/figures_fixture.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "support/child_process.h"

namespace zacc::testing {

namespace fs = std::filesystem;

void figures_test::SetUp() {
  std::random_device seed;
  dir_ = (fs::temp_directory_path() / ("zacc-figures-" + std::to_string(seed()))).string();
  fs::create_directories(dir_);
}

void figures_test::TearDown() {
  // With an error code, a failed removal does not throw out of the teardown.
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

std::string read_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

run_result figures_test::run(const char *program, const std::vector<std::string> &args) const {
  test_support::child_setup setup;
  setup.program = program;
  setup.args = args;
  setup.directory = dir_;
  // Values set in the caller's environment must not reach the tools and change their reports.
  setup.unset = {"ZACC_SITE_ID", "ZACC_TODAY"};
  setup.stdout_path = at(".out");
  setup.stderr_path = at(".err");
  run_result r;
  {
    // The child object is gone before its output files are read.
    test_support::child_process child(setup);
    r.status = child.wait().status;
  }
  r.out = read_text(at(".out"));
  r.err = read_text(at(".err"));
  return r;
}

run_result figures_test::acct(const std::vector<std::string> &args) const {
  return run(ZACC_ACCT_TOOL, args);
}

run_result figures_test::report(const std::vector<std::string> &args) const {
  return run(ZACC_REPORT_TOOL, args);
}

std::vector<std::vector<std::string>> read_csv(const std::string &text) {
  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> row;
  std::string field;
  // any tells that a row has begun: a final CRLF adds no empty row, while a last row without one
  // is still kept.
  bool quoted = false, any = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"' && i + 1 < text.size() && text[i + 1] == '"') {
        field += '"';
        ++i;
      } else if (c == '"') {
        quoted = false;
      } else {
        field += c;
      }
      continue;
    }
    any = true;
    if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      row.push_back(std::move(field));
      // A moved-from string has no specified content, so it is emptied before reuse.
      field.clear();
    } else if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      row.push_back(std::move(field));
      field.clear();
      rows.push_back(std::move(row));
      row.clear();
      ++i;
      any = false;
    } else {
      field += c;
    }
  }
  if (any) {
    row.push_back(std::move(field));
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace zacc::testing
